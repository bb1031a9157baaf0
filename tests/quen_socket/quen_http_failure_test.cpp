#include "quen_socket/quen_http_failure.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpFailure, OnlyAnUnreachableServerOrABrokenConnectionIsTriedAgain) {
  EXPECT_EQ(1, quen_http_failure_is_retryable(quen_http_failure_connect));
  EXPECT_EQ(1, quen_http_failure_is_retryable(quen_http_failure_connection));
  for (quen_http_failure f : {quen_http_failure_none, quen_http_failure_limit, quen_http_failure_status,
                              quen_http_failure_response, quen_http_failure_local}) {
    EXPECT_EQ(0, quen_http_failure_is_retryable(f)) << f;
  }
  EXPECT_EQ(1000, quen_http_retry_delay_ms(1));
  EXPECT_EQ(3000, quen_http_retry_delay_ms(2));
  EXPECT_EQ(-1, quen_http_retry_delay_ms(3));
  EXPECT_EQ(-1, quen_http_retry_delay_ms(0));
}

}  // namespace
