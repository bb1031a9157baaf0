#include "tools/publish_signing.h"

#include <string.h>
#include <time.h>

#include "quen_trust/manifest_signature_line.h"
#include "quen_trust/manifest_signer.h"
#include "quen_manifest/update_protocol.h"
#include "tools/publish_previous.h"
#include "tools/publish_report.h"

namespace {

const int64_t kSecondsPerDay = 86400;

}  // namespace

int publish_previous_serial(const std::string& directory, int64_t* serial) {
  const std::string path = directory + "/" + update_manifest_name;
  std::string line;
  if (!publish_previous_text(directory, &line)) return 0;
  line.resize(strcspn(line.c_str(), "\n"));
  manifest_signature_fields fields;
  switch (manifest_signature_line_parse(line.data(), line.size(), &fields)) {
    case MANIFEST_SIGNATURE_LINE_OK:
      *serial = fields.serial;
      return 1;
    case MANIFEST_SIGNATURE_LINE_ABSENT:
      *serial = 0;
      return 1;
    case MANIFEST_SIGNATURE_LINE_MALFORMED:
      break;
  }
  publish_report("the published manifest '%s' has a malformed signature line", path.c_str());
  return 0;
}

int publish_sign_text(EVP_PKEY* key, int64_t serial, int64_t valid_days, std::string* text) {
  const int64_t expires = static_cast<int64_t>(time(nullptr)) + valid_days * kSecondsPerDay;
  Buffer line;
  if (!manifest_sign(key, serial, expires, text->data(), text->size(), &line)) {
    publish_report("cannot sign the manifest");
    return 0;
  }
  text->insert(0, line.text, static_cast<size_t>(line.length));
  return 1;
}
