/*
 * Finds the serial of the last manifest issued, records the new one, and signs the manifest text.
 * The previous serial is the larger of the value in the serial record file and the serial in the
 * signature line of the published manifest. publish_record_serial writes the new value through a
 * publish_output_file. publish_sign_text signs the text and puts the resulting signature line at
 * its front, so the next run finds it in the first line.
 */
#include "tools/publish_signing.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "quen_trust/manifest_signature_line.h"
#include "quen_trust/manifest_signer.h"
#include "quen_trust/update_serial_file.h"
#include "tools/publish_output_file.h"
#include "tools/publish_previous.h"
#include "tools/publish_report.h"

namespace {

const int64_t kSecondsPerDay = 86400;

}  // namespace

int publish_manifest_serial(const std::string& directory, const publish_target& target, int64_t* serial) {
  const std::string path = directory + "/" + target.manifest_name;
  std::string line;
  if (!publish_previous_text(directory, target.manifest_name, &line)) return 0;
  // Only the first line is parsed, because publish_sign_text places the signature line at position
  // 0.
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

int publish_previous_serial(const std::string& directory, const publish_target& target, int64_t* serial) {
  const std::string path = directory + "/" + target.serial_file_name;
  int64_t recorded = 0;
  // Only a damaged record fails here; any other result leaves recorded at the value it then holds,
  // which starts at 0.
  if (update_serial_file_read(path.c_str(), &recorded) == UPDATE_SERIAL_READ_DAMAGED) {
    publish_report("the serial record '%s' is damaged: it must hold the highest serial issued and a line feed",
                   path.c_str());
    return 0;
  }
  if (!publish_manifest_serial(directory, target, serial)) return 0;
  // A record of 12 and a manifest serial of 10 give 12.
  if (recorded > *serial) *serial = recorded;
  return 1;
}

int publish_record_serial(const std::string& directory, const publish_target& target, int64_t serial) {
  char text[32];
  // The record holds the decimal serial and one line feed, the form the damaged-record message
  // asks for.
  const int length = snprintf(text, sizeof text, "%lld\n", static_cast<long long>(serial));
  publish_output_file file;
  return file.open(directory, target.serial_file_name) && file.write(text, static_cast<size_t>(length)) &&
         file.commit();
}

int publish_sign_text(EVP_PKEY* key, const publish_target& target, int64_t serial, int64_t valid_days,
                      std::string* text) {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // The signature is valid from now until now + valid_days days; 30 days gives now + 2592000
  // seconds.
  const manifest_signing_terms terms = {target.manifest_name, serial, now, now + valid_days * kSecondsPerDay};
  Buffer line;
  if (!manifest_sign(key, terms, target.signature_lines, text->data(), text->size(), &line)) {
    publish_report("cannot sign the manifest");
    return 0;
  }
  text->insert(0, line.text, static_cast<size_t>(line.length));
  return 1;
}
