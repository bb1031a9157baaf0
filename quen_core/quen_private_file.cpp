/*
 * Opens a path read-only without following a symbolic link at its last component, then checks the
 * opened object through fstat on the descriptor, so the checks apply to exactly what the caller
 * will read, whatever happens to the name. check_opened runs its tests in a fixed order and the
 * first failing one decides the result. On any failure the descriptor is closed before returning.
 * quen_private_file_check_text turns a result into log words by indexing a table kept in
 * enumeration order.
 */
#include "quen_core/quen_private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quen_private_file_check check_opened(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return quen_private_file_check::unreadable;
  if (!S_ISREG(info.st_mode)) return quen_private_file_check::not_regular;
  if (info.st_uid != geteuid()) return quen_private_file_check::foreign_owner;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return quen_private_file_check::open_to_others;
  // A second name would let the same data be reached, and perhaps changed, from another directory.
  if (info.st_nlink != 1) return quen_private_file_check::many_links;
  return quen_private_file_check::ok;
}

}  // namespace

quen_private_file_check quen_open_private_file(const char *path, int *fd) {
  *fd = -1;
  // O_NONBLOCK keeps open from waiting on a pipe with no writer; such a descriptor then fails the
  // regular-file test.
  int opened = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) {
    if (errno == ENOENT) return quen_private_file_check::missing;
    // O_NOFOLLOW makes open fail with ELOOP when the name is a symbolic link.
    if (errno == ELOOP) return quen_private_file_check::link;
    return quen_private_file_check::unreadable;
  }
  quen_private_file_check check = check_opened(opened);
  if (check != quen_private_file_check::ok) {
    close(opened);
    return check;
  }
  *fd = opened;
  return check;
}

const char *quen_private_file_check_text(quen_private_file_check check) {
  // In the order of the enumeration.
  static const char *const texts[] = {"passed",
                                      "is missing",
                                      "is a symbolic link",
                                      "is not a regular file",
                                      "belongs to another user",
                                      "may be written by other users",
                                      "cannot be read",
                                      "has other names (hard links)"};
  size_t index = static_cast<size_t>(check);
  // A value outside the table falls back to the words for unreadable.
  return index < sizeof(texts) / sizeof(texts[0]) ? texts[index] : "cannot be read";
}
