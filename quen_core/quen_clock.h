// The wall clock in whole seconds, for pacing that needs no more than that
// (periodic saves, at most one progress line a second).
//
// Thread safety: no state; any thread may call.

#ifndef QUEN_CORE_QUEN_CLOCK_H
#define QUEN_CORE_QUEN_CLOCK_H

#include <time.h>

// Seconds since the epoch, as time() gives them, truncated to an int.
inline int quen_now_seconds() { return static_cast<int>(time(nullptr)); }

#endif  // QUEN_CORE_QUEN_CLOCK_H
