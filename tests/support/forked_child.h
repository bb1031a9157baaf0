// Running a piece of a test in a forked child process.
//
// For tests of process-wide state (the debug log, file locks held per
// process): each case gets a fresh copy of the state, and what the child
// does cannot leak into the next case. Call from a test's main thread while
// no other thread of the test program runs.

#ifndef TESTS_SUPPORT_FORKED_CHILD_H
#define TESTS_SUPPORT_FORKED_CHILD_H

#include <functional>
#include <string>

namespace quen_test {

// Forks, runs body in the child and ends the child with body's result as
// its exit status (without running exit handlers). When output is not
// null, the child's standard output is captured into *output. Returns the
// exit status, 128 + signal for a child ended by a signal, or -1 when the
// fork failed. gtest assertions in body do not reach the parent: report
// through the result (and standard error) instead.
int run_in_child(const std::function<int()>& body, std::string* output = nullptr);

}  // namespace quen_test

// In a body for run_in_child: returns 1 from it after printing the failed
// condition to standard error when cond is false.
#define CHILD_CHECK(cond)                                                         \
  do {                                                                            \
    if (!(cond)) {                                                                \
      fprintf(stderr, "%s:%d: child check failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                                   \
    }                                                                             \
  } while (0)

#endif  // TESTS_SUPPORT_FORKED_CHILD_H
