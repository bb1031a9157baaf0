// Downloads that retry as the product does, without its pauses: the
// schedule below, and a world (quen_env) whose pauses return at once and
// are counted. Header only. An InstantEnv belongs to one test; the
// objects it is given to must not outlive it.

#ifndef TESTS_SUPPORT_RETRY_PAUSES_H
#define TESTS_SUPPORT_RETRY_PAUSES_H

#include <atomic>
#include <mutex>
#include <vector>

#include "quen_core/quen_env.h"
#include "quen_socket/quen_http_failure.h"

namespace quen_test {

// As many retries as quen_http_retry_delay_ms allows, each at once.
inline int retries_without_pauses(int attempt) { return quen_http_retry_delay_ms(attempt) < 0 ? -1 : 0; }

// The system's clocks and random numbers, with pauses that return at once;
// pauses() counts them and paused_ms() adds up what they asked for. The
// computer's clock may be set to a fixed time. Any thread.
class InstantEnv : public quen_env {
 public:
  int64_t unix_seconds() override {
    const int64_t fixed = fixed_seconds_;
    return fixed >= 0 ? fixed : quen_system_env()->unix_seconds();
  }
  // From now on unix_seconds() gives seconds.
  void set_unix_seconds(int64_t seconds) { fixed_seconds_ = seconds; }
  int64_t monotonic_ms() override { return quen_system_env()->monotonic_ms(); }
  void sleep_ms(int ms) override {
    ++pauses_;
    if (ms > 0) paused_ms_ += ms;
  }
  uint64_t random_below(uint64_t bound) override { return quen_system_env()->random_below(bound); }

  int pauses() const { return pauses_; }
  long long paused_ms() const { return paused_ms_; }

 private:
  std::atomic<int64_t> fixed_seconds_{-1};
  std::atomic<int> pauses_{0};
  std::atomic<long long> paused_ms_{0};
};

// An InstantEnv whose random numbers the test chooses: each draw is the
// highest the bound allows, or 0, as set, and its bound is recorded. Any
// thread, but set the choice before the draws.
class ChosenRandomEnv : public InstantEnv {
 public:
  explicit ChosenRandomEnv(bool highest) : highest_(highest) {}
  uint64_t random_below(uint64_t bound) override {
    std::lock_guard<std::mutex> hold(mutex_);
    bounds_.push_back(bound);
    return highest_ && bound > 0 ? bound - 1 : 0;
  }
  std::vector<uint64_t> bounds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return bounds_;
  }

 private:
  const bool highest_;
  mutable std::mutex mutex_;
  std::vector<uint64_t> bounds_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_RETRY_PAUSES_H
