// A world (quen_env) whose clock stands still except in pauses, which move
// it by what they ask for plus a lateness of the test's choice (as a
// loaded machine wakes late) and are recorded: code that paces itself
// through its pauses (quen_rate_limit.h) runs at once, with the time it
// would have taken on this clock. Header only; belongs to one thread.

#ifndef TESTS_SUPPORT_PAUSED_CLOCK_H
#define TESTS_SUPPORT_PAUSED_CLOCK_H

#include <stdint.h>

#include <vector>

#include "quen_core/quen_env.h"

namespace quen_test {

class PausedClock : public quen_env {
 public:
  explicit PausedClock(int late_ms = 0) : late_ms_(late_ms) {}
  int64_t unix_seconds() override { return 0; }
  int64_t monotonic_ms() override { return now_ms; }
  void sleep_ms(int ms) override {
    pauses.push_back(ms);
    now_ms += ms + late_ms_;
  }
  uint64_t random_below(uint64_t) override { return 0; }

  // The clock, which a test may also move itself, and the pauses asked for.
  int64_t now_ms = 0;
  std::vector<int> pauses;

 private:
  const int late_ms_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_PAUSED_CLOCK_H
