#include "quen_core/quen_thread.h"

#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"

namespace {

using quen_test::run_in_child;

// What a created thread saw, handed back through a blocker.
struct ThreadReport {
  int user_value = 0;
  int detach_state = -1;
  quen_thread_blocker done;
};

int report_and_return(void* data) {
  ThreadReport* report = static_cast<ThreadReport*>(data);
  report->user_value = 42;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getdetachstate(&attr, &report->detach_state);
    pthread_attr_destroy(&attr);
  }
  report->done.unblock_thread();
  return 7;  // ignored
}

TEST(ThreadCreateTest, RunsTheFunctionWithItsUserDataOnADetachedThread) {
  for (int i = 0; i < 20; ++i) {
    ThreadReport report;
    ASSERT_EQ(1, quen_thread_create("test thread", report_and_return, &report));
    report.done.block_wait();
    EXPECT_EQ(42, report.user_value);
    EXPECT_EQ(PTHREAD_CREATE_DETACHED, report.detach_state);
  }
}

TEST(ThreadCreateTest, FailureIsReportedAndReturnsZero) {
  std::string output;
  int status = run_in_child(
      [] {
        dup2(STDOUT_FILENO, STDERR_FILENO);  // the report, on the standard error without a log
        // No new task may be made once the process limit is 0; root must
        // first give up its privileges, which would ignore the limit.
        if (getuid() == 0) CHILD_CHECK(setuid(65534) == 0);
        struct rlimit none = {0, 0};
        CHILD_CHECK(setrlimit(RLIMIT_NPROC, &none) == 0);
        ThreadReport report;
        CHILD_CHECK(quen_thread_create("test thread", report_and_return, &report) == 0);
        CHILD_CHECK(report.user_value == 0);
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("Error in quen_thread_create(), thread create failed?\n", output);
}

TEST(ThreadBlockerTest, EachReleaseLetsOneWaitThroughBeforeOrAfterItBegins) {
  quen_thread_blocker blocker;
  blocker.unblock_thread();
  blocker.unblock_thread();
  EXPECT_EQ(2, blocker.unblock_counter);
  blocker.block_wait();
  blocker.block_wait();
  EXPECT_EQ(0, blocker.unblock_counter);

  // A third wait, on another thread, passes only after a further release.
  struct Waiter {
    quen_thread_blocker* gate;
    std::atomic<int> passed{0};
    quen_thread_blocker done;
  } waiter;
  waiter.gate = &blocker;
  ASSERT_EQ(1, quen_thread_create("waiter", [](void* data) {
    Waiter* w = static_cast<Waiter*>(data);
    w->gate->block_wait();
    w->passed = 1;
    w->done.unblock_thread();
    return 0;
  }, &waiter));
  EXPECT_EQ(0, waiter.passed);
  blocker.unblock_thread();
  waiter.done.block_wait();
  EXPECT_EQ(1, waiter.passed);
  EXPECT_EQ(0, blocker.unblock_counter);
}

TEST(ThreadBlockerTest, DestroyingWithAnUnconsumedReleaseReports) {
  struct Case {
    int releases;
    const char* output;
  } cases[] = {
      {0, ""},
      {1, "Error in ~quen_thread_blocker(), unblock counter was nonzero on destruct?\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    int status = run_in_child(
        [&] {
          dup2(STDOUT_FILENO, STDERR_FILENO);  // the report, on the standard error without a log
          quen_thread_blocker blocker;
          for (int i = 0; i < c.releases; ++i) blocker.unblock_thread();
          return 0;
        },
        &output);
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.output, output) << c.releases;
  }
}

}  // namespace
