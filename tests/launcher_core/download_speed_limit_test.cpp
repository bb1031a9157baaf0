// The texts a speed limit may be written as, its range, and the steps of
// the options screen.

#include "launcher_core/download_speed_limit.h"

#include <stdint.h>

#include <gtest/gtest.h>

namespace {

// Accepted texts are plain digits with at most one k or K (times 1000) or m or M (times 1000000),
// e.g. "256k" gives 256000 and "5M" gives 5000000; the result must be 0 or lie from 1000 to
// 10000000000, so "999" and "10001M" are refused.
TEST(DownloadSpeedLimit, TextsAreReadInRangeOrRefused) {
  const struct {
    const char* text;
    bool read;
    int64_t limit;
  } cases[] = {
      {"0", true, 0},
      {"256000", true, 256000},
      {"256k", true, 256000},
      {"256K", true, 256000},
      {"5M", true, 5000000},
      {"5m", true, 5000000},
      {"0k", true, 0},
      {"1000", true, 1000},
      {"1k", true, 1000},
      {"10000M", true, 10000000000LL},
      {"999", false, 0},                  // below 1 kB/s
      {"1", false, 0},
      {"10001M", false, 0},               // above 10 GB/s
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"k", false, 0},
      {"-256000", false, 0},
      {"256 k", false, 0},
      {" 256k", false, 0},
      {"256kk", false, 0},
      {"256kB/s", false, 0},
      {"2.5M", false, 0},
      {"256g", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The -7 sentinel shows that a refused text leaves the output untouched.
    int64_t limit = -7;
    EXPECT_EQ(c.read, download_speed_limit_parse(c.text, &limit));
    EXPECT_EQ(c.read ? c.limit : -7, limit);
  }
}

// The steps run 256000, 512000, 1000000, 2000000, 5000000 and then 0, which means no limit; a
// value between steps moves to the next higher one, e.g. 300000 gives 512000, and 5000000 or more
// wraps to 0.
TEST(DownloadSpeedLimit, StepsGoFrom256kBToNoLimitAndRoundAgain) {
  const struct {
    int64_t current;
    int64_t next;
  } cases[] = {
      {0, 256000},       {256000, 512000},  {512000, 1000000}, {1000000, 2000000}, {2000000, 5000000},
      {5000000, 0},      {1000, 256000},    {300000, 512000},  {4999999, 5000000}, {5000001, 0},
      {10000000000LL, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.next, download_speed_limit_next_step(c.current)) << c.current;
}

}  // namespace
