// Which key signed the highest manifest serial a launcher has accepted,
// kept in a small file of its own beside the serial's record
// (update_serial_file.h), so that the serial file stays one number and a
// line feed, as every launcher reads it.
//
// A launcher that no longer trusts the recorded key starts its serial
// record afresh: a key that leaked and signed a huge serial would
// otherwise make every later manifest look like a rollback, and the
// launcher build that drops the key is the cure (as key rotation does in
// other update frameworks). A serial without a key record (one stored
// before keys were recorded) stands as it is.
//
// The file holds the key id (16 lower-case hexadecimal digits,
// manifest_public_key.h) and one line feed, nothing else, and is replaced
// as a whole through quen_atomic_file.h. No messages are written.
//
// Thread safety: no state; the caller serialises writes of one path, as
// for the serial file.

#ifndef QUEN_TRUST_UPDATE_SERIAL_KEY_H
#define QUEN_TRUST_UPDATE_SERIAL_KEY_H

#include <stdint.h>

#include "quen_trust/manifest_public_key.h"

enum class update_serial_key_read_result {
  ok,       // the key id is filled in
  none,     // no file at the path
  damaged,  // the file cannot be read or holds anything else
};

// Reads the key id stored at path, never through a symbolic link, into
// key_id (NUL-terminated) on ok; key_id is left as it was otherwise.
[[nodiscard]] update_serial_key_read_result update_serial_key_read(
    const char* path, char (&key_id)[manifest_public_key::kIdDigits + 1]);

// Replaces the file at path by one naming key_id. Returns 1 when it is on
// disk; 0 when key_id is no key id or it could not be written, the old
// file then staying as it was.
[[nodiscard]] int update_serial_key_write(const char* path, const char* key_id);

enum class update_serial_standing {
  stands,  // the stored serial is the floor for the next manifest
  afresh,  // its key is no longer trusted: start from no serial
};

// Whether the stored serial stands, given what the key record held (read,
// and key_id when ok) and the count keys this launcher trusts. Only a
// record that names a key outside keys starts afresh; a missing or damaged
// key record leaves the serial standing.
[[nodiscard]] update_serial_standing update_serial_key_standing(update_serial_key_read_result read,
                                                                const char* key_id,
                                                                const manifest_public_key* keys, int count);

#endif  // QUEN_TRUST_UPDATE_SERIAL_KEY_H
