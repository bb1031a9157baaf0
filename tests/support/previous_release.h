// The launchers players already have: the launcher of the previous
// release, the launcher target of this repository's history before the
// version 2 signature line existed, and today's launcher, the one released
// before the manifest's release lines (roll-outs, withdrawals) existed;
// each built by scripts/build-released-launcher as a product launcher
// trusting the first test key (update_keys/first.pub), without tests.
// Tests meet them to show that what today's tools publish and serve does
// not mislead them.
//
// The build's cache variables QUEN_PREVIOUS_RELEASE_LAUNCHER and
// QUEN_TODAYS_LAUNCHER name the programs; scripts/test builds them once
// and always sets them. Constants; any thread.

#ifndef TESTS_SUPPORT_PREVIOUS_RELEASE_H
#define TESTS_SUPPORT_PREVIOUS_RELEASE_H

#include <string>

namespace quen_test {

// The program's absolute path; empty when the build was configured
// without it.
std::string previous_release_launcher();

// What to do when it is empty, for a test's skip message.
extern const char kPreviousReleaseMissing[];

// The same two for today's launcher.
std::string todays_launcher();
extern const char kTodaysLauncherMissing[];

}  // namespace quen_test

#endif  // TESTS_SUPPORT_PREVIOUS_RELEASE_H
