// A stand-in for the game client in the launcher's whole-program tests.
//
// The launcher boots it in place of itself; it writes down the process id
// it runs as and the argument vector it was started with, then ends with
// exit code 0. The record goes to the file named by the environment
// variable TESSEL_CLIENT_RECORD: the process id on the first line, then
// one line per argument. Without the variable it writes nothing.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* path = getenv("TESSEL_CLIENT_RECORD");
  if (path == nullptr) return 0;
  FILE* record = fopen(path, "w");
  if (record == nullptr) return 1;
  fprintf(record, "%ld\n", static_cast<long>(getpid()));
  for (int i = 0; i < argc; ++i) fprintf(record, "%s\n", argv[i]);
  return fclose(record) == 0 ? 0 : 1;
}
