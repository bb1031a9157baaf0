#include "quen_core/quen_atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "quen_core/quen_file_util.h"
#include "quen_core/quen_string.h"

namespace {

// Builds path + the suffix into name. A name cut at the Buffer's size is
// far beyond any path length the system accepts, so it cannot name another
// file.
void temporary_name(const char* path, Buffer* name) {
  name->append(path);
  name->append(QUEN_ATOMIC_FILE_TEMPORARY_SUFFIX);
}

// Syncs the directory holding path ("." for a name without a directory).
// errno is kept from the first call that failed.
int sync_directory_of(const char* path) {
  Buffer directory;
  quen_split_directory(path, &directory);
  int fd = open(directory.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int synced = fsync(fd) == 0;
  int reason = errno;
  close(fd);
  errno = reason;
  return synced;
}

}  // namespace

int quen_atomic_file_create(const char* temporary, int mode) {
  if (unlink(temporary) != 0 && errno != ENOENT) return -1;
  return open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int quen_atomic_file_move_into_place(const char* temporary, const char* path) {
  if (rename(temporary, path) != 0) return 0;
  return sync_directory_of(path) ? 1 : -1;
}

FILE* quen_atomic_file_open(const char* path, int mode) {
  Buffer name;
  temporary_name(path, &name);
  int fd = quen_atomic_file_create(name.text, mode);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(name.text);
  }
  return file;
}

int quen_atomic_file_commit(FILE* file, const char* path) {
  // The old file is replaced only by a complete new one that has reached
  // the disk.
  bool written = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
  written = fclose(file) == 0 && written;
  Buffer name;
  temporary_name(path, &name);
  if (written && quen_atomic_file_move_into_place(name.text, path) == 1) return 1;
  // After a rename the temporary name is gone and this does nothing.
  unlink(name.text);
  return 0;
}

void quen_atomic_file_abandon(FILE* file, const char* path) {
  fclose(file);
  Buffer name;
  temporary_name(path, &name);
  unlink(name.text);
}
