#include "launcher_core/launcher_rollout_number.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_fd_write.h"
#include "quen_core/quen_small_file.h"
#include "quen_trust/manifest_text_codes.h"
#include "quen_updater/release_step.h"

namespace {

// Digits of the largest number, the line feed and one byte more, to see
// that a longer file is too long.
const size_t kReadMost = 9;

// The number the file at path holds: 1 with *number set, 0 when there is
// no file, -1 when it is damaged.
int read_number(const char* path, int64_t* number) {
  char text[kReadMost];
  size_t length = 0;
  const quen_small_file_result read = quen_small_file_read(path, text, sizeof text, &length);
  if (read == quen_small_file_result::none) return 0;
  int64_t value = 0;
  if (read != quen_small_file_result::ok || length < 2 || text[length - 1] != '\n' ||
      !manifest_decode_decimal(text, length - 1, 0, &value) || value >= release_number_range) {
    return -1;
  }
  *number = value;
  return 1;
}

// Creates the file at path holding number, exclusively. 1, or 0 with errno
// set.
int create_number_file(const char* path, const char* text, size_t length) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool written = quen_write_all(fd, text, length) && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  if (written) return 1;
  unlink(path);
  errno = saved;
  return 0;
}

// Replaces the file at path by one holding the text. 1, or 0.
int replace_number_file(const char* path, const char* text) {
  FILE* file = quen_atomic_file_open(path, 0600);
  if (!file) return 0;
  fputs(text, file);
  return quen_atomic_file_commit(file, path);
}

}  // namespace

int64_t launcher_rollout_number(const char* path, quen_env* env) {
  int64_t number = 0;
  const int found = read_number(path, &number);
  if (found > 0) return number;
  number = static_cast<int64_t>(env->random_below(static_cast<uint64_t>(release_number_range)));
  char text[24];
  const int length = snprintf(text, sizeof text, "%lld\n", static_cast<long long>(number));
  const int kept = found == 0 ? create_number_file(path, text, static_cast<size_t>(length))
                              : replace_number_file(path, text);
  if (found < 0) quen_client_log(1, "The roll-out number in '%s' was damaged: a new one was drawn.\n", path);
  if (!kept) {
    quen_client_log(1, "The roll-out number could not be kept in '%s' (%s): it holds for this run only.\n", path,
                    strerror(errno));
  }
  return number;
}
