// Writing a whole buffer to a file descriptor: the one loop that goes on
// after short writes and interrupted calls.
//
// Thread safety: no state; any thread (for a descriptor it may use).

#ifndef QUEN_CORE_QUEN_FD_WRITE_H
#define QUEN_CORE_QUEN_FD_WRITE_H

#include <stddef.h>

// Writes the length bytes at bytes to fd, again after a short write or a
// call interrupted by a signal. Returns 1 when all were written; 0 when a
// write failed (errno says why) or wrote nothing, after which an unknown
// part of the bytes may have been written.
int quen_write_all(int fd, const void* bytes, size_t length);

#endif  // QUEN_CORE_QUEN_FD_WRITE_H
