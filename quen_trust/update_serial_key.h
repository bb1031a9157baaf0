// The key record: the highest manifest serial a launcher has accepted with
// each key, and the keys that a launcher build retired on purpose, kept in
// a small file of its own beside the serial file (update_serial_file.h),
// which stays one number and a line feed, as every launcher reads it.
//
// Why per key: launcher builds may trust different keys (a build that
// carries a change of keys, an older one that only knows the old key). A
// build takes as its floor the highest serial among the keys it trusts, so
// a build that ignores a retired key's serials still refuses a replay of a
// manifest of its own keys that it refused before, whatever other builds
// did meanwhile.
//
// Why retired keys are recorded: once a build that retires a key has
// accepted an update, no launcher that still trusts that key, nor one that
// does not know the keys of that build, may run an update again; the
// record tells them (update_key_record_judge).
//
// The file holds one line per key, in ascending order of the key ids (16
// lower-case hexadecimal digits, manifest_public_key.h), each id once, at
// most kUpdateKeyRecordMost lines:
//   <key id> <serial>\n     the highest serial accepted with the key (a
//                           decimal number from 1 to 2^63-1, no sign, no
//                           leading zeros)
//   <key id> retired\n      a build that retires the key wrote the record
// Anything else is damaged. The record of an earlier release, the one key
// id that signed the serial of the serial file and a line feed, is read as
// that key holding that serial. The file is replaced as a whole through
// quen_atomic_file.h, never written through a link. No messages are
// written: callers report failures in their own words.
//
// Thread safety: no state; the caller serialises writes of one path, as
// for the serial file.

#ifndef QUEN_TRUST_UPDATE_SERIAL_KEY_H
#define QUEN_TRUST_UPDATE_SERIAL_KEY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "quen_trust/manifest_public_key.h"

// The most lines a key record holds.
const int kUpdateKeyRecordMost = 64;

struct update_key_entry {
  std::string key_id;
  // The highest serial accepted with the key; 0 for a retired key, and for
  // a key of an earlier release's record that has no serial file beside it.
  int64_t serial = 0;
  bool retired = false;

  bool operator==(const update_key_entry& other) const {
    return key_id == other.key_id && serial == other.serial && retired == other.retired;
  }
};

struct update_key_record {
  // Ascending key ids, each once.
  std::vector<update_key_entry> entries;
  // A serial of the serial file that no key record names a key for (stored
  // before keys were recorded): it counts for every key.
  int64_t unattributed = 0;

  bool operator==(const update_key_record& other) const {
    return entries == other.entries && unattributed == other.unattributed;
  }
};

enum class update_key_record_read_result {
  ok,       // the record in its current format
  legacy,   // an earlier release's record: one entry whose serial is 0
  none,     // no file at the path
  damaged,  // the file cannot be read or holds anything else
};

// The record's text (entries with a serial of 0 that are not retired are
// left out), and the record of text (ok, legacy or damaged only; *record
// is set for ok and legacy).
std::string update_key_record_format(const update_key_record& record);
[[nodiscard]] update_key_record_read_result update_key_record_parse(const std::string& text,
                                                                    update_key_record* record);

// Reads the record at path, never through a symbolic link (a link is
// damaged); *record is set for ok and legacy.
[[nodiscard]] update_key_record_read_result update_key_record_read(const char* path, update_key_record* record);

// Replaces the file at path by record. Returns 1 when it is on disk; 0
// when it could not be written or the record has more than
// kUpdateKeyRecordMost lines, the old file then staying as it was.
[[nodiscard]] int update_key_record_write(const char* path, const update_key_record& record);

enum class update_key_record_load_result {
  ok,                  // *record holds what both files say
  damaged_serial_file, // the serial file is damaged and the key record does not stand for it
  damaged_key_record,  // the key record is damaged
};

// What the serial file at serial_path and the key record at key_path (each
// null: none) say together, into *record (cleared first): the key record
// when it is in its current format (the serial file then only tells
// launchers of earlier releases); an earlier release's key record gives
// its key the serial file's serial; a serial file without a key record
// gives an unattributed serial. *current is set to whether the key record
// was in its current format.
[[nodiscard]] update_key_record_load_result update_key_record_load(const char* serial_path, const char* key_path,
                                                                   update_key_record* record, bool* current);

// A launcher's keys: those it trusts and those it retires (never both).
struct update_key_sets {
  const manifest_public_key* trusted = nullptr;
  int trusted_count = 0;
  const manifest_public_key* retired = nullptr;
  int retired_count = 0;
};

enum class update_key_verdict {
  go,                  // the launcher may run its update
  superseded_unknown,  // the record holds a serial of a key the launcher does not know
  superseded_retired,  // the record marks a key the launcher trusts as retired
};

struct update_key_judgement {
  update_key_verdict verdict = update_key_verdict::go;
  // For a superseded verdict: the key that decided it.
  std::string key_id;
  // For go: the floor, the highest serial of a key the launcher trusts
  // (and the unattributed serial).
  int64_t floor = 0;
  // For go: the entries with a serial of keys the launcher retires, which
  // no longer count.
  std::vector<update_key_entry> afresh;
};

// The decision at the start of an update run for a launcher with keys,
// entry by entry: a key it trusts counts towards the floor, unless the
// record marks it retired (a newer build retired it: superseded); a key it
// retires is ignored; a key it does not know supersedes it when the record
// holds a serial of it (a newer build accepted updates with it), and is
// ignored when only marked retired (the launcher could not believe it
// anyway).
[[nodiscard]] update_key_judgement update_key_record_judge(const update_key_record& record,
                                                           const update_key_sets& keys);

// The record after the launcher with keys accepted a manifest of key_id
// (one it trusts) with serial, from record as judged go (or an empty one
// when the old record was damaged): key_id holds serial, the keys it
// retires are marked retired (every one of them, so that no launcher that
// still trusts one runs an update again), the other entries stay, and the
// unattributed serial is dropped (the new serial is not below it).
[[nodiscard]] update_key_record update_key_record_accept(const update_key_record& record, const update_key_sets& keys,
                                                         const char* key_id, int64_t serial);

#endif  // QUEN_TRUST_UPDATE_SERIAL_KEY_H
