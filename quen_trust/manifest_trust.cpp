/*
 * Ties manifest verification to the launcher's record of accepted updates. prepare reads the
 * built-in keys, the retired keys and the serial record. It decides whether updates go unsigned,
 * are refused, belong to a newer launcher, or are checked by a verifier whose lowest serial is the
 * record's floor. fetched turns the verifier's verdict into a logged refusal or, on acceptance,
 * stores the new serial. A damaged record is bounded by the damaged file's change time until an
 * accepted manifest rewrites it.
 */
#include "quen_trust/manifest_trust.h"

#include <string.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_trust/manifest_expiry.h"
#include "quen_trust/update_serial_file.h"

namespace {

const char kUnsigned[] = "Updates are not signed: this launcher was built without update keys.";
const char kBadKeys[] = "The update keys this launcher was built with cannot be read, so updates are refused.";
const char kWhatToDo[] =
    "this launcher runs no update. Start the newest launcher you have, or install the current one from the game's "
    "site.";

void log_line(const char* format, const char* text) {
  quen_client_log(1, format, text);
}

// True when a key of keys is also one of others.
bool share_a_key(const manifest_public_key* keys, int count, const manifest_public_key* others, int other_count) {
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < other_count; ++j) {
      if (strcmp(keys[i].id, others[j].id) == 0) return true;
    }
  }
  return false;
}

}  // namespace

manifest_trust::manifest_trust() : checking_(false), refusal_(nullptr) {}

manifest_trust_start manifest_trust::refuse(const char* sentence) {
  // The sentence is copied into refusal_text_ because callers pass temporary buffers, such as the
  // one refuse_for_damaged_record builds; refusal_ points at the copy.
  refusal_text_.clear();
  refusal_text_.append(sentence);
  refusal_ = refusal_text_.text;
  log_line("%s\n", sentence);
  return manifest_trust_start::refused;
}

manifest_trust_start manifest_trust::refuse_for_damaged_record() {
  Buffer sentence;
  sentence.append("The record of accepted updates '");
  sentence.append(damaged_path_.text);
  sentence.append(
      "' is damaged: updates wait for a manifest published after the damage, or remove that file to update now.");
  return refuse(sentence.text);
}

bool manifest_trust::read_retired_keys(const char* retired_keys_text) {
  retired_count_ = manifest_trusted_keys_parse(retired_keys_text, retired_, kManifestRetiredKeysMost);
  // Fails when no trusted key was read, when the retired text cannot be parsed, or when a key is
  // both trusted and retired.
  return key_count_ > 0 && retired_count_ >= 0 && !share_a_key(keys_, key_count_, retired_, retired_count_);
}

update_key_sets manifest_trust::key_sets() const { return {keys_, key_count_, retired_, retired_count_}; }

bool manifest_trust::superseded(const update_key_judgement& judgement) const {
  // Any verdict other than go and superseded_retired is logged as a key this launcher does not
  // know.
  if (judgement.verdict == update_key_verdict::go) return false;
  if (judgement.verdict == update_key_verdict::superseded_retired) {
    quen_client_log(1,
                    "The record of accepted updates '%s' marks key %s, which this launcher trusts, as retired by a "
                    "newer launcher: %s\n",
                    serial_key_path_.text, judgement.key_id.c_str(), kWhatToDo);
  } else {
    quen_client_log(1,
                    "The record of accepted updates '%s' holds serials of key %s, which a newer launcher accepted "
                    "updates with and this launcher does not know: %s\n",
                    serial_key_path_.text, judgement.key_id.c_str(), kWhatToDo);
  }
  return true;
}

manifest_trust_start manifest_trust::prepare(const char* keys_text, const char* retired_keys_text,
                                             const char* manifest_name, const char* serial_path,
                                             const char* serial_key_path, int64_t now) {
  serial_path_.clear();
  if (serial_path) serial_path_.append(serial_path);
  serial_key_path_.clear();
  if (serial_key_path) serial_key_path_.append(serial_key_path);
  now_ = now;
  damaged_path_.clear();
  // The record is loaded before the keys, since even a launcher without keys consults it.
  const update_key_record_load_result load =
      update_key_record_load(serial_path, serial_key_path, &record_, &record_current_);
  key_count_ = manifest_trusted_keys_parse(keys_text, keys_, kManifestTrustedKeysMost);
  if (key_count_ == 0) {
    // No keys: none known, so any key a launcher accepted updates with
    // here has taken over from this one.
    retired_count_ = 0;
    if (load == update_key_record_load_result::ok && superseded(update_key_record_judge(record_, key_sets()))) {
      return manifest_trust_start::superseded;
    }
    log_line("%s\n", kUnsigned);
    return manifest_trust_start::go;
  }
  if (!read_retired_keys(retired_keys_text)) return refuse(kBadKeys);
  // signed_after -1 admits any signing time; highest_serial is filled in below from the record.
  manifest_signature_expectation expect = {manifest_name, now, 0, -1};
  switch (load) {
    case update_key_record_load_result::ok:
      break;
    case update_key_record_load_result::damaged_serial_file:
      damaged_path_.append(serial_path);
      log_line("The serial file '%s' is damaged: it must hold one number and a line feed.\n", serial_path);
      break;
    case update_key_record_load_result::damaged_key_record:
      damaged_path_.append(serial_key_path);
      log_line("The key record '%s' is damaged: it must hold one line of a key id and a serial, or 'retired', "
               "for each key.\n",
               serial_key_path);
      break;
  }
  floor_ = 0;
  // Example: the key record is damaged and was last changed at time T. A manifest signed after T
  // is accepted whatever its serial, since the floor stays 0; one signed at or before T ends
  // ROLLED_BACK and gets the damaged-record sentence.
  if (damaged_path_.length > 0) {
    // A damaged record still tells when it was last changed: a manifest
    // signed after that is newer than any accepted before (see
    // update_serial_file.h), so it is taken and its serial starts the
    // record anew.
    if (!update_serial_file_changed_at(damaged_path_.text, &expect.signed_after)) return refuse_for_damaged_record();
  } else {
    const update_key_judgement judgement = update_key_record_judge(record_, key_sets());
    if (superseded(judgement)) return manifest_trust_start::superseded;
    for (const update_key_entry& entry : judgement.afresh) {
      quen_client_log(1,
                      "The update serials accepted with key %s (up to %lld) no longer count: this launcher retires "
                      "that key, so its record starts afresh.\n",
                      entry.key_id.c_str(), static_cast<long long>(entry.serial));
    }
    // The judgement's floor is the serial a manifest may not go below; store_serial compares the
    // new floor with it to decide whether to rewrite the serial file.
    floor_ = judgement.floor;
  }
  expect.highest_serial = floor_;
  if (!verifier_.start(keys_, key_count_, expect)) return refuse(kBadKeys);
  // checking_ is set only here; until a prepare reaches this point, verifier() returns null and
  // fetched accepts every fetch.
  checking_ = true;
  return manifest_trust_start::go;
}

manifest_signature_verifier* manifest_trust::verifier() { return checking_ ? &verifier_ : nullptr; }

int manifest_trust::refuse_verdict(manifest_signature_result result) {
  // With a damaged record the floor is 0, so a rollback can only come from signing at or before
  // the file's change time, and the damaged-record sentence says what to do.
  if (result == MANIFEST_SIGNATURE_ROLLED_BACK && damaged_path_.length > 0) {
    refuse_for_damaged_record();
    return 0;
  }
  if (result != MANIFEST_SIGNATURE_EXPIRED) {
    refuse(manifest_signature_sentence(result));
    return 0;
  }
  // An expired manifest gets a fuller account in the log and a sentence chosen by its cause.
  Buffer account;
  manifest_expiry_explain(verifier_.signature(), now_, &account);
  log_line("%s\n", account.text);
  refuse(manifest_expiry_sentence(manifest_expiry_cause_of(verifier_.signature(), now_)));
  return 0;
}

int manifest_trust::fetched(manifest_fetch_verdict verdict, const char* content_refusal) {
  // Without checking, the fetch's outcome stands.
  if (!checking_) return 1;
  if (verdict == manifest_fetch_verdict::refused) {
    const manifest_signature_result result = verifier_.finish();
    // A manifest whose signature passed but whose content the caller refused gets the caller's
    // sentence instead.
    if (result == MANIFEST_SIGNATURE_OK && content_refusal) {
      refuse(content_refusal);
      return 0;
    }
    return refuse_verdict(result);
  }
  // A failed fetch gives no verdict on the signature, so nothing is refused here.
  if (verdict == manifest_fetch_verdict::failed) return 1;
  const manifest_signature_fields& signature = verifier_.signature();
  quen_client_log(1, "Manifest signature verified: key %s, serial %lld.\n", signature.key_id,
                  static_cast<long long>(signature.serial));
  store_serial(signature);
  return 1;
}

void manifest_trust::store_serial(const manifest_signature_fields& signature) {
  const bool damaged = damaged_path_.length > 0;
  // A damaged record is not built on: the accepted key and serial start an empty one.
  const update_key_record accepted =
      update_key_record_accept(damaged ? update_key_record() : record_, key_sets(), signature.key_id,
                               signature.serial);
  const int64_t floor = update_key_record_judge(accepted, key_sets()).floor;
  bool stored = true;
  bool key_record_written = false;
  // Writes only when something changed: accepting the stored serial again, with an intact and
  // current record, writes neither file.
  if (serial_key_path_.length > 0 && (damaged || !record_current_ || !(accepted == record_))) {
    key_record_written = update_key_record_write(serial_key_path_.text, accepted) != 0;
    if (!key_record_written) {
      log_line("Cannot store the key record of accepted serials in '%s'.\n", serial_key_path_.text);
      stored = false;
    }
  }
  // The serial file follows the key record: it is rewritten whenever that record was written or
  // the floor moved.
  if (serial_path_.length > 0 && (damaged || key_record_written || floor != floor_)) {
    if (!update_serial_file_write(serial_path_.text, floor)) {
      log_line("Cannot store the accepted serial in '%s'.\n", serial_path_.text);
      stored = false;
    }
  }
  // The damage is reported as repaired only when every needed write succeeded.
  if (damaged && stored) {
    log_line("The damaged record of accepted updates '%s' now holds the serial of the manifest just verified.\n",
             damaged_path_.text);
  }
}
