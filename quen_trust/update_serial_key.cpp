/*
 * Parses, formats, loads, judges and updates the per-key serial record. update_key_record_load
 * joins the key record with the serial file, and a current-format key record takes precedence over
 * it. update_key_record_judge then turns the record and the launcher's trusted and retired keys
 * into a floor or a superseded verdict. After a manifest is accepted, update_key_record_accept
 * builds the record to store, and update_key_record_write formats and replaces it atomically.
 * Entries stay sorted by key id throughout, so lookups and the ascending-order check both rely on
 * that order.
 */
#include "quen_trust/update_serial_key.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_hex.h"
#include "quen_core/quen_small_file.h"
#include "quen_trust/manifest_text_codes.h"
#include "quen_trust/update_serial_file.h"

namespace {

const size_t kIdDigits = manifest_public_key::kIdDigits;
const char kRetired[] = "retired";

// The longest line: a key id, a blank, 19 digits and a line feed.
const size_t kLineMost = kIdDigits + 1 + 19 + 1;
// The longest record and one byte to see that a longer file is too long.
const size_t kReadMost = kUpdateKeyRecordMost * kLineMost + 1;

bool is_key_id(const char* text, size_t length) {
  return length == kIdDigits && quen_is_lower_hex_text(text, length);
}

// Reads one line (without its line feed) of the current format into *entry.
bool parse_line(const char* line, size_t length, update_key_entry* entry) {
  // The line must be at least the id, the blank and one value byte. "<id> 7" is the shortest
  // serial line.
  if (length < kIdDigits + 2 || line[kIdDigits] != ' ' || !is_key_id(line, kIdDigits)) return false;
  entry->key_id.assign(line, kIdDigits);
  const char* value = line + kIdDigits + 1;
  const size_t value_length = length - kIdDigits - 1;
  // Only the exact word marks a key retired. A retired entry keeps serial 0.
  entry->retired = value_length == strlen(kRetired) && memcmp(value, kRetired, value_length) == 0;
  entry->serial = 0;
  // A value that is neither the word nor a decimal fails this line, and with it the whole record.
  return entry->retired || manifest_decode_decimal(value, value_length, 1, &entry->serial);
}

// An entry that is neither retired nor holding a serial carries nothing, so it is never formatted
// and accept drops it.
bool written(const update_key_entry& entry) { return entry.retired || entry.serial > 0; }

bool has_key(const manifest_public_key* keys, int count, const std::string& key_id) {
  for (int i = 0; i < count; ++i) {
    if (key_id == keys[i].id) return true;
  }
  return false;
}

// The entry of key_id in entries, added in its place when there is none.
update_key_entry& entry_of(std::vector<update_key_entry>* entries, const std::string& key_id) {
  // lower_bound over the sorted ids finds the key or its insertion point. Inserting there keeps
  // the ascending order that parsing demands.
  auto at = std::lower_bound(entries->begin(), entries->end(), key_id,
                             [](const update_key_entry& entry, const std::string& id) { return entry.key_id < id; });
  if (at == entries->end() || at->key_id != key_id) {
    update_key_entry entry;
    entry.key_id = key_id;
    at = entries->insert(at, entry);
  }
  return *at;
}

}  // namespace

std::string update_key_record_format(const update_key_record& record) {
  std::string text;
  for (const update_key_entry& entry : record.entries) {
    if (!written(entry)) continue;
    text += entry.key_id + " " + (entry.retired ? std::string(kRetired) : std::to_string(entry.serial)) + "\n";
  }
  return text;
}

update_key_record_read_result update_key_record_parse(const std::string& text, update_key_record* record) {
  // An earlier release's record is exactly one id and a line feed, for example 17 bytes with a
  // 16-digit id. It yields one entry with serial 0.
  if (text.size() == kIdDigits + 1 && text[kIdDigits] == '\n' && is_key_id(text.data(), kIdDigits)) {
    update_key_entry entry;
    entry.key_id = text.substr(0, kIdDigits);
    *record = update_key_record();
    record->entries.push_back(entry);
    return update_key_record_read_result::legacy;
  }
  update_key_record read;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    update_key_entry entry;
    // Every line must end in a feed, and ids must strictly ascend, which also refuses a repeated
    // id. A 65th line makes the record damaged.
    if (end == std::string::npos || !parse_line(text.data() + at, end - at, &entry) ||
        (!read.entries.empty() && read.entries.back().key_id >= entry.key_id) ||
        read.entries.size() == static_cast<size_t>(kUpdateKeyRecordMost)) {
      return update_key_record_read_result::damaged;
    }
    read.entries.push_back(entry);
    at = end + 1;
  }
  // An empty key record file is damaged, not an empty record.
  if (read.entries.empty()) return update_key_record_read_result::damaged;
  *record = read;
  return update_key_record_read_result::ok;
}

update_key_record_read_result update_key_record_read(const char* path, update_key_record* record) {
  // The buffer is sized one byte past the longest valid record, so an over-long file parses as
  // damaged.
  std::string text(kReadMost, '\0');
  size_t length = 0;
  switch (quen_small_file_read(path, &text[0], text.size(), &length)) {
    case quen_small_file_result::ok:
      text.resize(length);
      return update_key_record_parse(text, record);
    case quen_small_file_result::none:
      return update_key_record_read_result::none;
    case quen_small_file_result::unreadable:
      break;
  }
  return update_key_record_read_result::damaged;
}

int update_key_record_write(const char* path, const update_key_record& record) {
  const std::string text = update_key_record_format(record);
  // An oversized record is refused before any file is opened, so the old one stays in place.
  if (std::count(text.begin(), text.end(), '\n') > kUpdateKeyRecordMost) return 0;
  FILE* file = quen_atomic_file_open(path, quen_atomic_file_fopen_mode);
  if (!file) return 0;
  fwrite(text.data(), 1, text.size(), file);
  return quen_atomic_file_commit(file, path);
}

update_key_record_load_result update_key_record_load(const char* serial_path, const char* key_path,
                                                     update_key_record* record, bool* current) {
  *record = update_key_record();
  // The key record is read first. A current one decides alone, and the serial file is not even
  // read.
  const update_key_record_read_result key_read =
      key_path ? update_key_record_read(key_path, record) : update_key_record_read_result::none;
  *current = key_read == update_key_record_read_result::ok;
  if (key_read == update_key_record_read_result::damaged) return update_key_record_load_result::damaged_key_record;
  if (*current) return update_key_record_load_result::ok;
  int64_t serial = 0;
  const update_serial_read_result serial_read =
      serial_path ? update_serial_file_read(serial_path, &serial) : UPDATE_SERIAL_READ_NONE;
  // A damaged serial file also discards a legacy key record that was read, because its serial came
  // from that file.
  if (serial_read == UPDATE_SERIAL_READ_DAMAGED) {
    *record = update_key_record();
    return update_key_record_load_result::damaged_serial_file;
  }
  // A legacy entry takes the serial file's number, or 0 when there is none. With no key record at
  // all, that number becomes unattributed.
  if (key_read == update_key_record_read_result::legacy) {
    record->entries[0].serial = serial;
  } else {
    record->unattributed = serial;
  }
  return update_key_record_load_result::ok;
}

update_key_judgement update_key_record_judge(const update_key_record& record, const update_key_sets& keys) {
  update_key_judgement judgement;
  // The unattributed serial starts the floor. For example, unattributed 3 with trusted keys
  // holding 5 and 9 gives a floor of 9.
  judgement.floor = record.unattributed;
  for (const update_key_entry& entry : record.entries) {
    // Retired keys are checked first. Their serial entries go to afresh, while entries already
    // marked retired are skipped.
    if (has_key(keys.retired, keys.retired_count, entry.key_id)) {
      if (!entry.retired) judgement.afresh.push_back(entry);
      continue;
    }
    const bool trusted = has_key(keys.trusted, keys.trusted_count, entry.key_id);
    if (trusted && !entry.retired) {
      judgement.floor = std::max(judgement.floor, entry.serial);
      continue;
    }
    // A mark of a key this launcher does not know concerns only launchers
    // that trust the key.
    if (!trusted && entry.retired) continue;
    // Entries are walked in id order, so the first deciding key, in id order, is the one named.
    judgement.verdict = trusted ? update_key_verdict::superseded_retired : update_key_verdict::superseded_unknown;
    judgement.key_id = entry.key_id;
    return judgement;
  }
  return judgement;
}

update_key_record update_key_record_accept(const update_key_record& record, const update_key_sets& keys,
                                           const char* key_id, int64_t serial) {
  update_key_record accepted;
  // Only entries are copied, which drops the unattributed serial.
  accepted.entries = record.entries;
  // Each retired key is marked, or added if absent, and its serial is cleared.
  for (int i = 0; i < keys.retired_count; ++i) {
    update_key_entry& entry = entry_of(&accepted.entries, keys.retired[i].id);
    entry.retired = true;
    entry.serial = 0;
  }
  // Set after the retired marks. key_id is a trusted key, which the key sets never also list as
  // retired.
  entry_of(&accepted.entries, key_id).serial = serial;
  // This removes empty entries, such as a legacy entry that had no serial file beside it.
  accepted.entries.erase(std::remove_if(accepted.entries.begin(), accepted.entries.end(),
                                        [](const update_key_entry& entry) { return !written(entry); }),
                         accepted.entries.end());
  return accepted;
}
