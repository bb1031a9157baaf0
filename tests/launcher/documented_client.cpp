// A game client written from docs/client-developers.md
// alone, for the launcher's whole-program tests: it checks the arguments
// the launcher passes and, having started well, deletes the crash-detect
// file, as that page asks. It also names each descriptor it inherited on
// a file of the launcher's directory, which that page says it never does.
// It prints what it saw and ends with exit code 0.

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Prints a line for each open descriptor above the standard error whose
// file lies below directory (a resolved path ending in "/").
static void name_descriptors_below(const char* directory) {
  DIR* open_fds = opendir("/proc/self/fd");
  if (open_fds == nullptr) return;
  for (struct dirent* entry; (entry = readdir(open_fds)) != nullptr;) {
    const int fd = atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(open_fds)) continue;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) continue;
    target[length] = '\0';
    if (strncmp(target, directory, strlen(directory)) == 0) {
      printf("documented client: inherited descriptor %d on the launcher's file %s\n", fd, target);
    }
  }
  closedir(open_fds);
}

int main(int argc, char** argv) {
  const char* launcher_version = argc == 3 && strcmp(argv[1], "-l") == 0 ? argv[2] : nullptr;
  const char* home = getenv("HOME");
  if (launcher_version == nullptr || home == nullptr) {
    printf("documented client: not started by the launcher\n");
    return 0;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/Library/Veldmarch", home);
  char directory[PATH_MAX];
  if (realpath(path, directory) != nullptr && strlen(directory) + 1 < sizeof directory) {
    strcat(directory, "/");
    name_descriptors_below(directory);
  }
  snprintf(path, sizeof path, "%s/Library/Veldmarch/bootname.txt", home);
  if (remove(path) != 0) {
    perror("documented client: cannot delete the crash-detect file");
    return 1;
  }
  printf("documented client: %s started well by launcher %s\n", argv[0], launcher_version);
  return 0;
}
