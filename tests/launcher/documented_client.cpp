// A game client written from docs/client-developers.md
// alone, for the launcher's whole-program tests: it checks the arguments
// the launcher passes and, having started well, deletes the crash-detect
// file, as that page asks. It prints what it saw and ends with exit
// code 0.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* launcher_version = argc == 3 && strcmp(argv[1], "-l") == 0 ? argv[2] : nullptr;
  const char* home = getenv("HOME");
  if (launcher_version == nullptr || home == nullptr) {
    printf("documented client: not started by the launcher\n");
    return 0;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/Library/Veldmarch/bootname.txt", home);
  if (remove(path) != 0) {
    perror("documented client: cannot delete the crash-detect file");
    return 1;
  }
  printf("documented client: %s started well by launcher %s\n", argv[0], launcher_version);
  return 0;
}
