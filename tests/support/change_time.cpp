/*
 * Sleeps in steps of 1 ms until the coarse real-time clock is strictly past changed; a failing
 * clock_gettime ends the wait at once.
 */
#include "tests/support/change_time.h"

#include <unistd.h>

namespace quen_test {

void wait_past_change_time(const timespec& changed) {
  for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0;) {
    if (now.tv_sec > changed.tv_sec || (now.tv_sec == changed.tv_sec && now.tv_nsec > changed.tv_nsec)) return;
    usleep(1000);
  }
}

}  // namespace quen_test
