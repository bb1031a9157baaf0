// The launcher of the previous release, the one players already have: the
// launcher target of this repository's history before the version 2
// signature line existed, built by scripts/build-released-launcher as a
// product launcher trusting the first test key (update_keys/first.pub),
// without tests. Tests meet it to show that what today's tools publish
// and serve does not mislead it.
//
// The build's cache variable QUEN_PREVIOUS_RELEASE_LAUNCHER names the
// program; scripts/test builds it once and always sets it. Constants; any
// thread.

#ifndef TESTS_SUPPORT_PREVIOUS_RELEASE_H
#define TESTS_SUPPORT_PREVIOUS_RELEASE_H

#include <string>

namespace quen_test {

// The program's absolute path; empty when the build was configured
// without it.
std::string previous_release_launcher();

// What to do when it is empty, for a test's skip message.
extern const char kPreviousReleaseMissing[];

}  // namespace quen_test

#endif  // TESTS_SUPPORT_PREVIOUS_RELEASE_H
