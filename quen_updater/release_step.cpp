/*
 * Maps a roll-out number to its day step and counts the seconds until that step's day.
 */
#include "quen_updater/release_step.h"

#include <algorithm>

int release_step(int64_t number, int days) {
  const int64_t steps = std::max(days, 1);
  const int64_t place = std::min(std::max<int64_t>(number, 0), release_number_range - 1);
  // Number 999999 with 3 days gives 999999 * 3 / 1000000 = 2, the last step.
  return static_cast<int>(place * steps / release_number_range);
}

int64_t release_wait_seconds(const update_rollout& rollout, int64_t number, const release_time& now) {
  const int64_t time = std::max({now.clock, now.signed_at, rollout.start});
  const int64_t due = rollout.start + release_step(number, rollout.days) * release_seconds_per_day;
  return time >= due ? 0 : due - time;
}
