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

// The time of the last change of whatever is at path (not followed when
// it is a symbolic link), in Unix seconds, into *seconds. Returns 1; 0
// when nothing can be found there.
//
// A damaged file tells when the launcher last accepted a manifest or later:
// the serial a launcher stores only grows and publishers sign each new
// serial after the one before, so a verified manifest signed after that
// time is newer than any the launcher accepted, and its serial may replace
// the damaged file.
int update_serial_file_changed_at(const char* path, int64_t* seconds);

// Replaces the file at path by one holding serial. Returns 1 when it is on
// disk; 0 when it could not be written, in which case the old file stays.
// REQUIRES: serial >= 1.
int update_serial_file_write(const char* path, int64_t serial);

#endif  // QUEN_TRUST_UPDATE_SERIAL_FILE_H
