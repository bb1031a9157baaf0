#include "quen_trust/manifest_trust.h"

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_trust/update_serial_file.h"

namespace {

const char kUnsigned[] = "Updates are not signed: this launcher was built without update keys.";
const char kBadKeys[] = "The update keys this launcher was built with cannot be read, so updates are refused.";
const char kDamagedSerial[] =
    "The record of accepted updates is damaged, so updates are refused until it is removed.";

void log_line(const char* format, const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function(format, text);
}

}  // namespace

manifest_trust::manifest_trust()
    : checking_(false), stored_serial_(0), refusal_(nullptr) {}

int manifest_trust::refuse(const char* sentence) {
  refusal_ = sentence;
  log_line("%s\n", sentence);
  return 0;
}

int manifest_trust::prepare(const char* keys_text, const char* serial_path, int64_t now) {
  manifest_public_key keys[kManifestTrustedKeysMost];
  const int count = manifest_trusted_keys_parse(keys_text, keys, kManifestTrustedKeysMost);
  if (count == 0) {
    log_line("%s\n", kUnsigned);
    return 1;
  }
  if (count < 0) return refuse(kBadKeys);
  serial_path_.clear();
  serial_path_.append(serial_path);
  if (update_serial_file_read(serial_path, &stored_serial_) == UPDATE_SERIAL_READ_DAMAGED) {
    log_line("Cannot use the serial file '%s'.\n", serial_path);
    return refuse(kDamagedSerial);
  }
  if (!verifier_.start(keys, count, now, stored_serial_)) return refuse(kBadKeys);
  checking_ = true;
  return 1;
}

manifest_signature_verifier* manifest_trust::verifier() { return checking_ ? &verifier_ : nullptr; }

int manifest_trust::fetched(manifest_fetch_verdict verdict) {
  if (!checking_) return 1;
  if (verdict == manifest_fetch_verdict::refused) return refuse(manifest_signature_sentence(verifier_.finish()));
  if (verdict == manifest_fetch_verdict::failed) return 1;
  const manifest_signature_fields& signature = verifier_.signature();
  if (quen_client_debug_log_level > 0) {
    quen_client_debug_log_function("Manifest signature verified: key %s, serial %lld.\n", signature.key_id,
                                   static_cast<long long>(signature.serial));
  }
  if (signature.serial > stored_serial_ && !update_serial_file_write(serial_path_.text, signature.serial)) {
    log_line("Cannot store the accepted serial in '%s'.\n", serial_path_.text);
  }
  return 1;
}
