#include "quen_trust/update_serial_key.h"

#include <stdio.h>
#include <string.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_hex.h"
#include "quen_core/quen_small_file.h"

namespace {

const int kIdDigits = manifest_public_key::kIdDigits;

// 1 when the length bytes at text are a key id.
bool is_key_id(const char* text, size_t length) {
  return length == static_cast<size_t>(kIdDigits) && quen_is_lower_hex_text(text, length);
}

}  // namespace

update_serial_key_read_result update_serial_key_read(const char* path, char (&key_id)[kIdDigits + 1]) {
  char text[kIdDigits + 2];  // the id, its line feed, and one byte to see a longer file
  size_t length = 0;
  const quen_small_file_result read = quen_small_file_read(path, text, sizeof text, &length);
  if (read == quen_small_file_result::none) return update_serial_key_read_result::none;
  if (read != quen_small_file_result::ok || length != static_cast<size_t>(kIdDigits) + 1 || text[kIdDigits] != '\n' ||
      !is_key_id(text, kIdDigits)) {
    return update_serial_key_read_result::damaged;
  }
  memcpy(key_id, text, kIdDigits);
  key_id[kIdDigits] = '\0';
  return update_serial_key_read_result::ok;
}

int update_serial_key_write(const char* path, const char* key_id) {
  if (!is_key_id(key_id, strlen(key_id))) return 0;
  FILE* file = quen_atomic_file_open(path, quen_atomic_file_fopen_mode);
  if (!file) return 0;
  fprintf(file, "%s\n", key_id);
  return quen_atomic_file_commit(file, path);
}

update_serial_standing update_serial_key_standing(update_serial_key_read_result read, const char* key_id,
                                                  const manifest_public_key* keys, int count) {
  if (read != update_serial_key_read_result::ok) return update_serial_standing::stands;
  for (int i = 0; i < count; ++i) {
    if (strcmp(keys[i].id, key_id) == 0) return update_serial_standing::stands;
  }
  return update_serial_standing::afresh;
}
