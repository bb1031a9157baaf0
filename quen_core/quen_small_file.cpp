/*
 * Reads at most capacity bytes of a file into a buffer, refusing a symbolic link at the name, and
 * calls read repeatedly because one call may return fewer bytes than asked.
 */
#include "quen_core/quen_small_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

quen_small_file_result quen_small_file_read(const char* path, char* out, size_t capacity, size_t* length) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? quen_small_file_result::none : quen_small_file_result::unreadable;
  size_t have = 0;
  ssize_t got = 0;
  while (have < capacity && (got = read(fd, out + have, capacity - have)) > 0) have += static_cast<size_t>(got);
  close(fd);
  // got is 0 at end of file and still positive when the buffer filled first; only a read error
  // makes it negative.
  if (got < 0) return quen_small_file_result::unreadable;
  *length = have;
  return quen_small_file_result::ok;
}
