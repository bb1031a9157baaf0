/*
 * Paths of the two prebuilt launchers, taken from string macros the build defines, and the skip
 * messages that tell how to build and configure each one.
 */
#include "tests/support/previous_release.h"

namespace quen_test {

std::string previous_release_launcher() { return QUEN_PREVIOUS_RELEASE_LAUNCHER; }

const char kPreviousReleaseMissing[] =
    "the launcher of the previous release is not configured: build it with\n"
    "  scripts/build-released-launcher 2ea9d60 tests/support/update_keys/first.pub build-released-launcher\n"
    "and configure with -DQUEN_PREVIOUS_RELEASE_LAUNCHER=$PWD/build-released-launcher/tessel_launcher\n"
    "(scripts/test does both)";

// Paired with kTodaysLauncherMissing below, as previous_release_launcher is with
// kPreviousReleaseMissing.
std::string todays_launcher() { return QUEN_TODAYS_LAUNCHER; }

const char kTodaysLauncherMissing[] =
    "today's launcher is not configured: build it with\n"
    "  scripts/build-released-launcher cb24297 tests/support/update_keys/first.pub build-todays-launcher\n"
    "and configure with -DQUEN_TODAYS_LAUNCHER=$PWD/build-todays-launcher/tessel_launcher\n"
    "(scripts/test does both)";

}  // namespace quen_test
