// Waiting for a condition that another process brings about, with a bound.
//
// Whole-program tests poll for files, windows and process ends that they do
// not control. The default bound is generous for the sanitizer build on a
// busy machine; a test that waits for something that must not happen takes
// a fixed pause instead. Use from any thread.

#ifndef TESTS_SUPPORT_EVENTUALLY_H
#define TESTS_SUPPORT_EVENTUALLY_H

namespace quen_test {

// Bound on every wait of the whole-program tests, in milliseconds.
const int kEventuallyMs = 90000;

// Sleeps for ms milliseconds.
void pause_ms(int ms);

// Asks done() every 50 ms until it holds, and returns true then; returns
// false once about timeout_ms of pauses have passed without it.
template <typename Done>
bool eventually(Done done, int timeout_ms = kEventuallyMs) {
  for (int waited = 0;; waited += 50) {
    if (done()) return true;
    if (waited >= timeout_ms) return false;
    pause_ms(50);
  }
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_EVENTUALLY_H
