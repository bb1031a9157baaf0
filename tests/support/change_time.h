// Waiting for the clock that stamps file changes to pass a change time.
//
// A system of coarse timestamps gives every change within one tick of its
// clock the same change time; a test that must see a change move a file's
// change time makes the change after this wait. Use from any thread.

#ifndef TESTS_SUPPORT_CHANGE_TIME_H
#define TESTS_SUPPORT_CHANGE_TIME_H

#include <time.h>

namespace quen_test {

// Returns once the coarse real-time clock is past changed (in a few
// milliseconds at most).
void wait_past_change_time(const timespec& changed);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_CHANGE_TIME_H
