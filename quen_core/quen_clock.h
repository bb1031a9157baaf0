// The wall clock in whole seconds, for pacing that needs no more than that
// (periodic saves, at most one progress line a second), and a monotonic
// clock in milliseconds for time limits, which a change of the wall clock
// must not shorten or stretch.
//
// Thread safety: no state; any thread may call.

#ifndef QUEN_CORE_QUEN_CLOCK_H
#define QUEN_CORE_QUEN_CLOCK_H

#include <time.h>

// Seconds since the epoch, as time() gives them, truncated to an int.
inline int quen_now_seconds() { return static_cast<int>(time(nullptr)); }

// Milliseconds of CLOCK_MONOTONIC: only differences mean anything.
inline long long quen_monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

#endif  // QUEN_CORE_QUEN_CLOCK_H
