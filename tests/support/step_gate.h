// A gate in the steps of a worker thread: counts the steps of each kind
// and can hold the worker before one of them until the test opens it, so
// that a test meets the worker at a known point.
//
// Header-only. The worker calls pass(); the test calls the rest from its
// own thread.

#ifndef TESTS_SUPPORT_STEP_GATE_H
#define TESTS_SUPPORT_STEP_GATE_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "tests/support/eventually.h"

namespace quen_test {

template <typename Step>
class StepGate {
 public:
  // Holds the worker before its n-th step of kind (counted from 1).
  void hold_at(Step kind, int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_kind_ = kind;
    hold_at_ = n;
  }
  // Waits until the worker is held (a test failure after kEventuallyMs).
  void wait_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::milliseconds(kEventuallyMs), [this] { return held_; }));
  }
  // Lets a held worker go on, and every later step pass.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_ = true;
    changed_.notify_all();
  }
  // The steps of kind the worker has come to so far.
  int count(Step kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[kind];
  }

  // The worker's call before each step; holds it there when asked to.
  void pass(Step step) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++counts_[step] != hold_at_ || step != hold_kind_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return opened_; });
  }
  // The same for a callback that takes the gate as user data.
  static void pass_through(void* gate, Step step) { static_cast<StepGate*>(gate)->pass(step); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Step, int> counts_;
  Step hold_kind_{};
  int hold_at_ = 0;  // 0: never
  bool held_ = false;
  bool opened_ = false;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_STEP_GATE_H
