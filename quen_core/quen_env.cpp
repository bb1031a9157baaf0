#include "quen_core/quen_env.h"

#include <sys/random.h>
#include <time.h>

#include "quen_core/quen_clock.h"
#include "quen_core/quen_system.h"

quen_env::~quen_env() = default;

namespace {

class system_env final : public quen_env {
 public:
  int64_t unix_seconds() override { return static_cast<int64_t>(time(nullptr)); }
  int64_t monotonic_ms() override { return quen_monotonic_ms(); }
  void sleep_ms(int ms) override {
    if (ms > 0) quen_sleep_ms(ms);
  }
  uint64_t random_below(uint64_t bound) override {
    if (bound == 0) return 0;
    // Rejection keeps every value equally likely: draws in the uneven tail
    // of the 64-bit range are drawn again.
    const uint64_t tail = (0 - bound) % bound;
    for (;;) {
      uint64_t drawn = 0;
      if (getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
        // No system randomness: the clock spreads launchers apart well
        // enough for pauses.
        return static_cast<uint64_t>(quen_monotonic_ms()) * 0x9E3779B97F4A7C15ull % bound;
      }
      if (drawn >= tail) return drawn % bound;
    }
  }
};

}  // namespace

quen_env* quen_system_env() {
  static system_env env;
  return &env;
}
