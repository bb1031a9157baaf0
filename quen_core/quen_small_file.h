// Reading a small record file whole, never through a symbolic link.
//
// For the one-line records the launcher keeps in its directories: the
// reader takes at most a caller's buffer of bytes, so a record that is too
// long shows as one that fills the buffer.
//
// Thread safety: no state; any thread.

#ifndef QUEN_CORE_QUEN_SMALL_FILE_H
#define QUEN_CORE_QUEN_SMALL_FILE_H

#include <stddef.h>

enum class quen_small_file_result {
  ok,          // *length bytes of the file are in out
  none,        // nothing at path
  unreadable,  // a symbolic link at path, or it cannot be opened or read
};

// Reads the file at path into out, at most capacity bytes, *length set on
// ok. out is not NUL-terminated.
[[nodiscard]] quen_small_file_result quen_small_file_read(const char* path, char* out, size_t capacity,
                                                          size_t* length);

#endif  // QUEN_CORE_QUEN_SMALL_FILE_H
