/*
 * Wraps process-level POSIX calls behind int arguments and results. quen_try_get_file_lock opens a
 * file and lockf-locks it without waiting, and quen_release_file_lock undoes that. The run lock
 * keeps one such descriptor in two file-scope variables, and only quen_program_run_lock_held
 * decides whether a release happens.
 */
#include "quen_core/quen_system.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// The run lock: the descriptor holding the lock file, valid while held.
int quen_program_run_lock_fd = -1;
int quen_program_run_lock_held = 0;

}  // namespace

int quen_try_get_file_lock(const char* path) {
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -2;
  if (lockf(fd, F_TLOCK, 0) == 0) return fd;
  // errno is read before close, which may overwrite it; EACCES or EAGAIN from F_TLOCK means
  // another process holds the lock.
  const int held_elsewhere = errno == EACCES || errno == EAGAIN;
  close(fd);
  return held_elsewhere ? -1 : -2;
}

int quen_release_file_lock(int fd) {
  if (fd < 0) return 0;
  int unlocked = lockf(fd, F_ULOCK, 0) == 0;
  close(fd);
  return unlocked ? 1 : 0;
}

int quen_get_program_run_lock(const char* path) {
  quen_program_run_lock_held = 0;
  quen_program_run_lock_fd = quen_try_get_file_lock(path);
  if (quen_program_run_lock_fd < 0) return 0;
  quen_program_run_lock_held = 1;
  return 1;
}

void quen_release_program_run_lock() {
  if (!quen_program_run_lock_held) return;
  quen_release_file_lock(quen_program_run_lock_fd);
  quen_program_run_lock_held = 0;
}

char* quen_getcwd(char* buf, int size) {
  if (size < 0) {
    errno = EINVAL;
    return nullptr;
  }
  return getcwd(buf, static_cast<size_t>(size));
}

int quen_chdir(const char* path) { return chdir(path) == 0 ? 0 : -1; }

void quen_sleep_ms(int ms) {
  struct timespec duration;
  duration.tv_sec = ms / 1000;
  // Example: 1500 ms gives 1 s and 500000000 ns.
  duration.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  nanosleep(&duration, nullptr);
}
