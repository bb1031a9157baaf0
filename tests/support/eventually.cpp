/*
 * Splits ms into seconds and nanoseconds for nanosleep: 1500 gives {1, 500000000}.
 */
#include "tests/support/eventually.h"

#include <time.h>

namespace quen_test {

void pause_ms(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace quen_test
