// The world outside the update engine, passed in rather than reached for:
// the computer's clock, a clock for durations, pauses and random numbers.
//
// Everything of the engine that waits, reads the time or draws a random
// number does it through the quen_env its owner hands it, so that a test
// gives it a made-up world (a clock it sets, pauses that return at once)
// without changing anything for the rest of the process. The real world is
// quen_system_env().
//
// Thread safety: quen_system_env() may be used by any thread at once. An
// implementation of a test says what it allows.

#ifndef QUEN_CORE_QUEN_ENV_H
#define QUEN_CORE_QUEN_ENV_H

#include <stdint.h>

class quen_env {
 public:
  virtual ~quen_env();

  // Seconds since 1970-01-01 UTC by the computer's clock, which its owner
  // may have set wrong.
  virtual int64_t unix_seconds() = 0;

  // Milliseconds of a clock that never goes back: only differences mean
  // anything.
  virtual int64_t monotonic_ms() = 0;

  // Waits ms milliseconds; returns at once when ms is 0 or less.
  virtual void sleep_ms(int ms) = 0;

  // A number drawn evenly from 0 to bound - 1; 0 when bound is 0.
  virtual uint64_t random_below(uint64_t bound) = 0;
};

// The process's real world: time(), CLOCK_MONOTONIC, nanosleep and the
// system's random numbers. Lives until the process ends; never null.
quen_env* quen_system_env();

#endif  // QUEN_CORE_QUEN_ENV_H
