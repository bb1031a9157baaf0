/*
 * Writes a whole buffer, retrying after EINTR and after short writes; a write that returns 0
 * becomes a failure with errno EIO, so the loop cannot spin forever.
 */
#include "quen_core/quen_fd_write.h"

#include <errno.h>
#include <unistd.h>

int quen_write_all(int fd, const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = write(fd, p, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return 0;
    if (written == 0) {
      errno = EIO;
      return 0;
    }
    p += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}
