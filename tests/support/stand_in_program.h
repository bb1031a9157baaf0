// A test program standing in for a program that the code under test
// executes (a client booted, a launcher build handed over to).
//
// The test copies or executes its own program with an environment
// variable naming a record file; a static object of the test program calls
// stand_in_program_if_asked from its constructor, so that the stand-in
// writes what it was started with and ends before any test runs.

#ifndef TESTS_SUPPORT_STAND_IN_PROGRAM_H
#define TESTS_SUPPORT_STAND_IN_PROGRAM_H

#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quen_test {

// When the environment variable named variable is set, writes head and
// then the process's arguments, each followed by a NUL byte, to the file
// it names and ends the process (status 0; 2 when the file cannot be
// written). Returns when the variable is not set.
inline void stand_in_program_if_asked(const char* variable, const std::string& head) {
  const char* record = getenv(variable);
  if (record == nullptr) return;
  _exit(write_file(record, head + read_file("/proc/self/cmdline")) ? 0 : 2);
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_STAND_IN_PROGRAM_H
