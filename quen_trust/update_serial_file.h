// The highest manifest serial a launcher has accepted, kept in a small
// file so that an older signed manifest served later is refused.
//
// The file holds the serial as a decimal number (1 to 2^63-1, no sign, no
// leading zeros) and one line feed, nothing else. It is replaced as a
// whole through quen_atomic_file.h, so a reader finds the old number or
// the new one, never a mix. No messages are written: callers report
// failures in their own words, with errno as the failing call left it.
//
// Thread safety: no state; the caller serialises writes of one path (the
// launcher writes it only on its updater thread, under the updater lock).

#ifndef QUEN_TRUST_UPDATE_SERIAL_FILE_H
#define QUEN_TRUST_UPDATE_SERIAL_FILE_H

#include <stdint.h>

enum update_serial_read_result {
  UPDATE_SERIAL_READ_OK,       // *serial holds the stored number
  UPDATE_SERIAL_READ_NONE,     // no file at path: *serial is 0
  UPDATE_SERIAL_READ_DAMAGED,  // the file cannot be read or holds anything else
};

// Reads the serial stored at path, never through a symbolic link (a link
// at path is DAMAGED). *serial is set only for OK and NONE.
update_serial_read_result update_serial_file_read(const char* path, int64_t* serial);

// Replaces the file at path by one holding serial. Returns 1 when it is on
// disk; 0 when it could not be written, in which case the old file stays.
// REQUIRES: serial >= 1.
int update_serial_file_write(const char* path, int64_t serial);

#endif  // QUEN_TRUST_UPDATE_SERIAL_FILE_H
