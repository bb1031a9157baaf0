#include "quen_trust/manifest_trust.h"

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_trust/manifest_expiry.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_trust/update_serial_file.h"
#include "quen_trust/update_serial_key.h"

namespace {

const char kUnsigned[] = "Updates are not signed: this launcher was built without update keys.";
const char kBadKeys[] = "The update keys this launcher was built with cannot be read, so updates are refused.";

void log_line(const char* format, const char* text) {
  quen_client_log(1, format, text);
}

// True when the key record at key_path names a key outside keys, after
// the line that says the record starts afresh.
bool serial_starts_afresh(const char* key_path, const manifest_public_key* keys, int count) {
  char key_id[manifest_public_key::kIdDigits + 1] = "";
  const update_serial_key_read_result read = update_serial_key_read(key_path, key_id);
  if (update_serial_key_standing(read, key_id, keys, count) == update_serial_standing::stands) return false;
  quen_client_log(1,
                  "The highest update serial accepted was signed by key %s, which this launcher no longer "
                  "trusts: the record of accepted updates starts afresh.\n",
                  key_id);
  return true;
}

}  // namespace

manifest_trust::manifest_trust()
    : checking_(false), serial_damaged_(false), stored_serial_(0), refusal_(nullptr) {}

int manifest_trust::refuse(const char* sentence) {
  refusal_text_.clear();
  refusal_text_.append(sentence);
  refusal_ = refusal_text_.text;
  log_line("%s\n", sentence);
  return 0;
}

int manifest_trust::refuse_for_damaged_serial() {
  Buffer sentence;
  sentence.append("The record of accepted updates '");
  sentence.append(serial_path_.text);
  sentence.append(
      "' is damaged: updates wait for a manifest published after the damage, or remove that file to update now.");
  return refuse(sentence.text);
}

int manifest_trust::prepare(const char* keys_text, const char* manifest_name, const char* serial_path,
                            const char* serial_key_path, int64_t now) {
  manifest_public_key keys[kManifestTrustedKeysMost];
  const int count = manifest_trusted_keys_parse(keys_text, keys, kManifestTrustedKeysMost);
  if (count == 0) {
    log_line("%s\n", kUnsigned);
    return 1;
  }
  if (count < 0) return refuse(kBadKeys);
  serial_path_.clear();
  if (serial_path) serial_path_.append(serial_path);
  serial_key_path_.clear();
  if (serial_key_path) serial_key_path_.append(serial_key_path);
  now_ = now;
  // A damaged record still tells when it was last changed: a manifest
  // signed after that is newer than any accepted before (see
  // update_serial_file.h), so it is taken and its serial replaces the record.
  manifest_signature_expectation expect = {manifest_name, now, 0, -1};
  stored_serial_ = 0;
  const update_serial_read_result read =
      serial_path ? update_serial_file_read(serial_path, &stored_serial_) : UPDATE_SERIAL_READ_NONE;
  serial_afresh_ =
      read != UPDATE_SERIAL_READ_NONE && serial_key_path && serial_starts_afresh(serial_key_path, keys, count);
  if (serial_afresh_) stored_serial_ = 0;
  serial_damaged_ = !serial_afresh_ && read == UPDATE_SERIAL_READ_DAMAGED;
  if (serial_damaged_) {
    log_line("The serial file '%s' is damaged: it must hold one number and a line feed.\n", serial_path);
    if (!update_serial_file_changed_at(serial_path, &expect.signed_after)) return refuse_for_damaged_serial();
  }
  expect.highest_serial = stored_serial_;
  if (!verifier_.start(keys, count, expect)) return refuse(kBadKeys);
  checking_ = true;
  return 1;
}

manifest_signature_verifier* manifest_trust::verifier() { return checking_ ? &verifier_ : nullptr; }

int manifest_trust::refuse_verdict(manifest_signature_result result) {
  if (result == MANIFEST_SIGNATURE_ROLLED_BACK && serial_damaged_) return refuse_for_damaged_serial();
  if (result != MANIFEST_SIGNATURE_EXPIRED) return refuse(manifest_signature_sentence(result));
  Buffer account;
  manifest_expiry_explain(verifier_.signature(), now_, &account);
  log_line("%s\n", account.text);
  return refuse(manifest_expiry_sentence(manifest_expiry_cause_of(verifier_.signature(), now_)));
}

int manifest_trust::fetched(manifest_fetch_verdict verdict, const char* content_refusal) {
  if (!checking_) return 1;
  if (verdict == manifest_fetch_verdict::refused) {
    const manifest_signature_result result = verifier_.finish();
    if (result == MANIFEST_SIGNATURE_OK && content_refusal) return refuse(content_refusal);
    return refuse_verdict(result);
  }
  if (verdict == manifest_fetch_verdict::failed) return 1;
  const manifest_signature_fields& signature = verifier_.signature();
  quen_client_log(1, "Manifest signature verified: key %s, serial %lld.\n", signature.key_id,
                  static_cast<long long>(signature.serial));
  if (serial_path_.length > 0 && (signature.serial > stored_serial_ || serial_damaged_ || serial_afresh_)) {
    store_serial(signature);
  }
  return 1;
}

void manifest_trust::store_serial(const manifest_signature_fields& signature) {
  if (!update_serial_file_write(serial_path_.text, signature.serial)) {
    log_line("Cannot store the accepted serial in '%s'.\n", serial_path_.text);
    return;
  }
  if (serial_damaged_) {
    log_line("The damaged serial file '%s' now holds the serial of the manifest just verified.\n",
             serial_path_.text);
  }
  if (serial_key_path_.length > 0 && !update_serial_key_write(serial_key_path_.text, signature.key_id)) {
    log_line("Cannot store the key of the accepted serial in '%s'.\n", serial_key_path_.text);
  }
}
