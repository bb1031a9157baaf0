// Whether a staged release has reached an installation yet.
//
// Each installation draws, once, its roll-out number: a number from 0 to
// release_number_range - 1, evenly (the launcher keeps it in its
// configuration directory and sends it nowhere). A roll-out of N days
// (update_release_plan.h) splits the installations into N equal steps by
// that number: step = number * N / release_number_range, from 0 to N - 1.
// Step k takes the release once k days have passed since the roll-out's
// start, so step 0 takes it at once and every installation has it after
// N - 1 days.
//
// The time is the computer's clock, which may be wrong, but never earlier
// than the signing time of the manifest that says so (a verified
// signature proves that this moment has passed) nor than the roll-out's
// start (the signing time of the publication that began it): a clock
// behind them counts as the later of the two. A clock that is behind
// therefore delays a release only until the operators sign a manifest
// after its roll-out has ended; a clock ahead brings it early.
//
// Pure functions; any thread.

#ifndef QUEN_UPDATER_RELEASE_STEP_H
#define QUEN_UPDATER_RELEASE_STEP_H

#include <stdint.h>

#include "quen_manifest/update_release_plan.h"

// The roll-out numbers are 0 to release_number_range - 1.
const int64_t release_number_range = 1000000;

const int64_t release_seconds_per_day = 86400;

// The step of the installation whose roll-out number is number in a
// roll-out of days steps: 0 to days - 1. A number outside the range counts
// as the nearest one inside it; days below 1 count as 1.
[[nodiscard]] int release_step(int64_t number, int days);

// When it is by the clock, for a manifest signed at signed_at (0 or less
// for one without a verified signature).
struct release_time {
  int64_t clock = 0;
  int64_t signed_at = 0;
};

// The seconds until rollout reaches the installation whose roll-out number
// is number, at the time now; 0 when it has reached it.
[[nodiscard]] int64_t release_wait_seconds(const update_rollout& rollout, int64_t number, const release_time& now);

#endif  // QUEN_UPDATER_RELEASE_STEP_H
