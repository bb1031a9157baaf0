/*
 * Checks release_choose, which takes release names newest first, a plan built from "#withdrawn"
 * and "#rollout" lines, and the installation's standing, and returns the index it picks, the index
 * of a newer release still held back, and the seconds until that one's step comes. A withdrawn
 * release is skipped. A staged one is passed over while the installation's step is still to come,
 * unless at_once is set or nothing older is left. A roll-out naming a release not in the list
 * changes nothing, and -1 stands for no pick or nothing waiting.
 */
#include "quen_updater/release_choice.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/release_plan.h"

namespace {

using quen_test::plan_of;

const int64_t kDay = release_seconds_per_day;
const int64_t kStart = 1800000000;
const int64_t kFirstStep = 0;
// With three days, step 2 comes two days after the start, hence the 2 * kDay waits while the clock
// reads kStart.
const int64_t kLastStep = 999999;  // step 2 of 3

// Stages c_1.098, the newest name, over three days starting at kStart.
const std::string kStaged = "#rollout c_1.098 " + std::to_string(kStart) + " 3";

// The pick among the releases of one kind, newest first, for every mix of
// withdrawn and staged releases and of where the installation stands.
TEST(ReleaseChoiceTest, TakesTheNewestReleaseTheOperatorsLetItHave) {
  // Index 0 is the newest; chosen and waiting are indexes into this list.
  const std::vector<std::string> names = {"c_1.098", "c_1.097", "c_1.096"};
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int64_t number;
    int64_t clock;
    int64_t signed_at;
    bool beta;
    int chosen;
    int waiting;
    int64_t wait;
  } cases[] = {
      {"no word: the newest", {}, kLastStep, kStart, kStart, false, 0, -1, 0},
      {"the newest withdrawn", {"#withdrawn c_1.098"}, kFirstStep, kStart, kStart, false, 1, -1, 0},
      {"all withdrawn but the oldest", {"#withdrawn c_1.098", "#withdrawn c_1.097"}, 0, kStart, kStart, false, 2, -1, 0},
      {"all withdrawn", {"#withdrawn c_1.098", "#withdrawn c_1.097", "#withdrawn c_1.096"}, 0, kStart, kStart, false,
       -1, -1, 0},
      {"staged, first step", {kStaged}, kFirstStep, kStart, kStart, false, 0, -1, 0},
      {"staged, last step on day 0", {kStaged}, kLastStep, kStart, kStart, false, 1, 0, 2 * kDay},
      {"staged, last step on day 1", {kStaged}, kLastStep, kStart + kDay, kStart, false, 1, 0, kDay},
      {"staged, last step on day 2", {kStaged}, kLastStep, kStart + 2 * kDay, kStart, false, 0, -1, 0},
      {"staged, a clock before the signing time", {kStaged}, kLastStep, kStart - 9 * kDay, kStart + kDay, false, 1, 0,
       kDay},
      {"staged, beta mode takes it at once", {kStaged}, kLastStep, kStart, kStart, true, 0, -1, 0},
      {"staged and withdrawn", {kStaged, "#withdrawn c_1.098"}, kFirstStep, kStart, kStart, false, 1, -1, 0},
      {"staged with the one before withdrawn", {kStaged, "#withdrawn c_1.097"}, kLastStep, kStart, kStart, false, 2, 0,
       2 * kDay},
      {"two staged, the older one's step come",
       {kStaged, "#rollout c_1.097 " + std::to_string(kStart - 2 * kDay) + " 3"}, kLastStep, kStart, kStart, false, 1,
       0, 2 * kDay},
      {"two staged, neither step come", {kStaged, "#rollout c_1.097 " + std::to_string(kStart) + " 3"}, kLastStep,
       kStart, kStart, false, 2, 0, 2 * kDay},
      {"nothing else to take: the staged one",
       {kStaged, "#withdrawn c_1.097", "#withdrawn c_1.096"}, kLastStep, kStart, kStart, false, 0, -1, 0},
      {"a roll-out of a name not listed", {"#rollout c_1.099 " + std::to_string(kStart) + " 3"}, kLastStep, kStart,
       kStart, false, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release_standing standing;
    standing.number = c.number;
    // The signing time sets a floor for the clock: in "a clock before the signing time" the clock
    // nine days early counts as kStart + kDay, one day short of step 2's day at kStart + 2 * kDay.
    standing.now = {c.clock, c.signed_at};
    standing.at_once = c.beta;
    const release_pick pick = release_choose(names, plan_of(c.lines), standing);
    EXPECT_EQ(c.chosen, pick.chosen);
    EXPECT_EQ(c.waiting, pick.waiting);
    EXPECT_EQ(c.wait, pick.wait_seconds);
  }
  // With no names there is nothing to pick or wait for, even with a staged plan and a default
  // standing.
  const release_pick none = release_choose({}, plan_of({kStaged}), release_standing());
  EXPECT_EQ(-1, none.chosen);
  EXPECT_EQ(-1, none.waiting);
}

}  // namespace
