// A stand-in for the game client in the launcher's whole-program tests.
//
// The launcher boots it in place of itself; it writes down the process id
// it runs as and the argument vector it was started with, then ends with
// exit code 0. The record goes to the file named by the environment
// variable TESSEL_CLIENT_RECORD: the process id on the first line, then
// one line per argument. Without the variable it writes nothing.
//
// With TESSEL_CLIENT_DESCRIPTORS set, it also writes there the descriptors
// it was started with, before it opens anything itself: one line each,
// "N r|w|rw TARGET", TARGET what /proc/self/fd/N names.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// The descriptors this process holds, as lines; the listing's own is left out.
std::string descriptors() {
  std::string lines;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "cannot list /proc/self/fd\n";
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd == dirfd(dir)) continue;
    char target[PATH_MAX] = "";
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    lines += std::string(entry->d_name) + (access == O_RDONLY ? " r " : access == O_WRONLY ? " w " : " rw ") +
             target + "\n";
  }
  closedir(dir);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const char* descriptors_path = getenv("TESSEL_CLIENT_DESCRIPTORS");
  if (descriptors_path != nullptr) {
    const std::string held = descriptors();
    FILE* file = fopen(descriptors_path, "we");
    if (file == nullptr || fputs(held.c_str(), file) < 0 || fclose(file) != 0) return 1;
  }
  const char* path = getenv("TESSEL_CLIENT_RECORD");
  if (path == nullptr) return 0;
  FILE* record = fopen(path, "w");
  if (record == nullptr) return 1;
  fprintf(record, "%ld\n", static_cast<long>(getpid()));
  for (int i = 0; i < argc; ++i) fprintf(record, "%s\n", argv[i]);
  return fclose(record) == 0 ? 0 : 1;
}
