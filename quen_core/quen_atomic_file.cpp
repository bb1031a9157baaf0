#include "quen_core/quen_atomic_file.h"

#include <stdio.h>
#include <unistd.h>

#include "quen_core/quen_string.h"

namespace {

// Builds path + ".tmp" into name. A name cut at the Buffer's size is far
// beyond any path length the system accepts, so it cannot name another file.
void temporary_name(const char* path, Buffer* name) {
  name->append(path);
  name->append(".tmp");
}

}  // namespace

FILE* quen_atomic_file_open(const char* path) {
  Buffer name;
  temporary_name(path, &name);
  return fopen(name.text, "wb");
}

int quen_atomic_file_commit(FILE* file, const char* path) {
  // The old file is replaced only by a complete new one that has reached
  // the disk.
  bool written = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
  written = fclose(file) == 0 && written;
  Buffer name;
  temporary_name(path, &name);
  if (written && rename(name.text, path) == 0) return 1;
  unlink(name.text);
  return 0;
}

void quen_atomic_file_abandon(FILE* file, const char* path) {
  fclose(file);
  Buffer name;
  temporary_name(path, &name);
  unlink(name.text);
}
