#include "quen_updater/release_step.h"

#include <stdint.h>

#include <gtest/gtest.h>

namespace {

const int64_t kDay = release_seconds_per_day;
const int64_t kStart = 1800000000;

// The installations split into equal steps by their roll-out number, at
// every boundary; numbers outside the range count as its ends.
TEST(ReleaseStepTest, NumbersSplitIntoEqualSteps) {
  const struct {
    int64_t number;
    int days;
    int step;
  } cases[] = {
      {0, 3, 0},       {333333, 3, 0}, {333334, 3, 1},      {666666, 3, 1},      {666667, 3, 2},
      {999999, 3, 2},  {0, 1, 0},      {999999, 1, 0},      {499999, 2, 0},      {500000, 2, 1},
      {33333, 30, 0},  {33334, 30, 1}, {999999, 30, 29},    {-5, 3, 0},          {1000000, 3, 2},
      {INT64_MAX, 3, 2}, {500000, 0, 0}, {500000, -4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " of " + std::to_string(c.days) + " days");
    EXPECT_EQ(c.step, release_step(c.number, c.days));
  }
  // Each of 3 steps holds a third of the numbers, give or take one.
  int counts[3] = {0, 0, 0};
  for (int64_t number = 0; number < release_number_range; ++number) ++counts[release_step(number, 3)];
  for (int count : counts) EXPECT_NEAR(release_number_range / 3.0, count, 1.0);
}

// Step k waits k days from the start, by the clock, but never by a clock
// before the manifest's signing time or the start.
TEST(ReleaseStepTest, EachStepWaitsItsDaysFromTheStart) {
  const update_rollout three_days{kStart, 3};
  const int64_t step0 = 0;
  const int64_t step1 = 500000;
  const int64_t step2 = 999999;
  const struct {
    const char* name;
    int64_t number;
    int64_t clock;
    int64_t signed_at;
    int64_t wait;
  } cases[] = {
      {"step 0 at the start", step0, kStart, kStart, 0},
      {"step 0 with a clock years behind", step0, kStart - 900 * kDay, 0, 0},
      {"step 1 at the start", step1, kStart, kStart, kDay},
      {"step 1 a second before its day", step1, kStart + kDay - 1, kStart, 1},
      {"step 1 on its day", step1, kStart + kDay, kStart, 0},
      {"step 2 on day 1", step2, kStart + kDay, kStart, kDay},
      {"step 2 on its day", step2, kStart + 2 * kDay, kStart, 0},
      {"step 2 long after", step2, kStart + 400 * kDay, kStart, 0},
      {"a clock behind the signing time counts as it", step2, kStart - 5 * kDay, kStart + kDay, kDay},
      {"a later signature carries a clock that is behind", step2, kStart - 5 * kDay, kStart + 2 * kDay, 0},
      {"unsigned: the clock alone", step2, kStart + kDay, 0, kDay},
      {"unsigned with a clock before the start", step1, kStart - 9 * kDay, 0, kDay},
      {"a clock before 1970", step1, -kDay, 0, kDay},
      {"a clock ahead brings it early", step2, kStart + 2 * kDay, kStart, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.wait, release_wait_seconds(three_days, c.number, {c.clock, c.signed_at}));
  }
}

}  // namespace
