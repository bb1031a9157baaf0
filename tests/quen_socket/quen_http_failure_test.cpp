#include "quen_socket/quen_http_failure.h"

#include <gtest/gtest.h>

#include "quen_socket/quen_retry_budget.h"
#include "tests/support/retry_pauses.h"

namespace {

TEST(HttpFailure, OnlyAnUnreachableServerOrABrokenConnectionIsTriedAgain) {
  EXPECT_EQ(1, quen_http_failure_is_retryable(quen_http_failure_connect));
  EXPECT_EQ(1, quen_http_failure_is_retryable(quen_http_failure_connection));
  for (quen_http_failure f : {quen_http_failure_none, quen_http_failure_limit, quen_http_failure_status,
                              quen_http_failure_response, quen_http_failure_local,
                              quen_http_failure_range}) {
    EXPECT_EQ(0, quen_http_failure_is_retryable(f)) << f;
  }
  EXPECT_EQ(1000, quen_http_retry_delay_ms(1));
  EXPECT_EQ(3000, quen_http_retry_delay_ms(2));
  EXPECT_EQ(-1, quen_http_retry_delay_ms(3));
  EXPECT_EQ(-1, quen_http_retry_delay_ms(0));
}

TEST(HttpFailure, PausesSpreadFromNothingToTwiceTheSchedule) {
  quen_test::ChosenRandomEnv lowest(false);
  quen_test::ChosenRandomEnv highest(true);
  for (int scheduled : {1000, 3000, 1}) {
    EXPECT_EQ(quen_http_jittered_pause_ms(&lowest, scheduled), 0);
    EXPECT_EQ(quen_http_jittered_pause_ms(&highest, scheduled), 2 * scheduled);
  }
  EXPECT_EQ(quen_http_jittered_pause_ms(&highest, 0), 0);
  EXPECT_EQ(quen_http_jittered_pause_ms(&highest, -5), 0);
  EXPECT_EQ(highest.bounds(), (std::vector<uint64_t>{2001, 6001, 3}));
}

TEST(RetryBudget, GivesWhatIsLeftAndNothingBeyond) {
  quen_retry_budget budget;
  EXPECT_EQ(budget.left_ms(), 30000);
  EXPECT_TRUE(budget.take(20000));
  EXPECT_FALSE(budget.take(10001));
  EXPECT_EQ(budget.left_ms(), 10000);
  EXPECT_FALSE(budget.take(-1));
  EXPECT_TRUE(budget.take(10000));
  EXPECT_TRUE(budget.take(0));
  EXPECT_FALSE(budget.take(1));
  EXPECT_EQ(quen_retry_budget(-5).left_ms(), 0);
}

}  // namespace
