/*
 * Reads, dates and replaces the one-number serial file. A read goes through the small-file reader
 * into a bounded buffer and accepts only decimal digits ended by one line feed. A write goes
 * through an atomic temporary file.
 */
#include "quen_trust/update_serial_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_small_file.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

// 19 digits of the largest serial and the line feed, plus one byte to see
// that a longer file is too long.
const size_t kReadMost = 21;

}  // namespace

update_serial_read_result update_serial_file_read(const char* path, int64_t* serial) {
  char text[kReadMost];
  size_t length = 0;
  switch (quen_small_file_read(path, text, sizeof text, &length)) {
    case quen_small_file_result::ok:
      break;
    case quen_small_file_result::none:
      *serial = 0;
      return UPDATE_SERIAL_READ_NONE;
    case quen_small_file_result::unreadable:
      return UPDATE_SERIAL_READ_DAMAGED;
  }
  // "42\n" gives length 3, so the decimal decode sees the two digits before the feed. A lone line
  // feed, or text without a final feed, is damaged.
  if (length < 2 || text[length - 1] != '\n') return UPDATE_SERIAL_READ_DAMAGED;
  return manifest_decode_decimal(text, length - 1, 1, serial) ? UPDATE_SERIAL_READ_OK : UPDATE_SERIAL_READ_DAMAGED;
}

int update_serial_file_changed_at(const char* path, int64_t* seconds) {
  struct stat info;
  // lstat dates a link at path itself rather than its target. A missing entry returns 0 and leaves
  // *seconds untouched.
  if (lstat(path, &info) != 0) return 0;
  *seconds = static_cast<int64_t>(info.st_mtime);
  return 1;
}

int update_serial_file_write(const char* path, int64_t serial) {
  FILE* file = quen_atomic_file_open(path, quen_atomic_file_fopen_mode);
  if (!file) return 0;
  // The number goes to the temporary file, and only the commit puts it at path. A failed commit
  // therefore leaves the old file.
  fprintf(file, "%lld\n", static_cast<long long>(serial));
  return quen_atomic_file_commit(file, path);
}
