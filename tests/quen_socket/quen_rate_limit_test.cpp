// The token bucket on a made-up clock that moves only when the limit
// pauses: how many bytes it lets through over time, how evenly, what a
// read that takes less gives back, and a limit that changes between reads.

#include "quen_socket/quen_rate_limit.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/paused_clock.h"

namespace {

using quen_test::PausedClock;

// What a reader that asks for `wanted` bytes each time, and reads a share
// (1/read_share) of each grant, was granted and read until the clock
// passed until_ms.
struct Reads {
  std::vector<int> grants;
  int64_t read = 0;
};

Reads read_until(quen_rate_limit& limit, PausedClock& clock, int64_t until_ms, int wanted, int read_share = 1) {
  Reads reads;
  while (clock.now_ms < until_ms) {
    const int granted = limit.grant(wanted);
    reads.grants.push_back(granted);
    const int taken = granted / read_share > 0 ? granted / read_share : granted;
    reads.read += taken;
    limit.give_back(granted - taken);
  }
  return reads;
}

// Over 20 seconds the bytes read stay within 1 % of the limit (the bucket
// starts full, which is 0.5 % of them), with pauses of a slice at most,
// also when every pause ends late and when each read takes a part of what
// it was granted.
TEST(RateLimit, HoldsTheRateInEvenReadsOverTime) {
  struct Case {
    const char* name;
    int64_t rate;
    int wanted;
    int late_ms;
    int read_share;
  } cases[] = {
      {"100 kB/s", 100000, 256 * 1024, 0, 1},
      {"5 MB/s", 5000000, 256 * 1024, 0, 1},
      {"5 MB/s, every pause 3 ms late", 5000000, 256 * 1024, 3, 1},
      {"100 kB/s, every pause 7 ms late", 100000, 256 * 1024, 7, 1},
      {"100 kB/s, each read a third of its grant", 100000, 256 * 1024, 0, 3},
      {"small reads", 100000, 100, 0, 1},
      {"40 bytes a second: a byte at a time", 40, 256 * 1024, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PausedClock clock(c.late_ms);
    quen_rate_limit limit(&clock, [&] { return c.rate; });
    const int64_t seconds = 20;
    const Reads reads = read_until(limit, clock, seconds * 1000, c.wanted, c.read_share);
    const double expected = static_cast<double>(c.rate * seconds);
    const double rate_at_end = static_cast<double>(reads.read) * 1000.0 / static_cast<double>(clock.now_ms);
    EXPECT_NEAR(rate_at_end, static_cast<double>(c.rate), 0.01 * static_cast<double>(c.rate))
        << reads.read << " bytes in " << clock.now_ms << " ms, " << expected << " expected";
    const int longest_pause = *std::max_element(clock.pauses.begin(), clock.pauses.end());
    EXPECT_LE(longest_pause, c.rate >= 50 ? quen_rate_limit::kSliceMs : 1000 / c.rate + 1);
    const int64_t burst = c.rate * quen_rate_limit::kBurstMs / 1000;
    for (size_t i = 0; i < reads.grants.size(); ++i) {
      ASSERT_GE(reads.grants[i], 1) << "grant " << i;
      ASSERT_LE(reads.grants[i], std::max<int64_t>(burst, 1)) << "grant " << i;
    }
  }
}

// Once the first burst is spent, a reader that wants a lot gets about a
// slice each time, never the whole read buffer after a long pause; one that
// wants less than a slice gets it without waiting for a slice.
TEST(RateLimit, GrantsASliceAtATimeAndSmallReadsAtOnce) {
  PausedClock clock;
  quen_rate_limit limit(&clock, [] { return int64_t{100000}; });
  EXPECT_EQ(10000, limit.grant(256 * 1024)) << "the full bucket: 100 ms of the rate";
  EXPECT_EQ(2000, limit.grant(256 * 1024)) << "then a slice: 20 ms of it";
  EXPECT_EQ(std::vector<int>{20}, clock.pauses);
  EXPECT_EQ(300, limit.grant(300));
  EXPECT_EQ(std::vector<int>({20, 3}), clock.pauses) << "3 ms for 300 bytes";
  EXPECT_EQ(0, limit.grant(0)) << "nothing wanted, nothing drawn";
  EXPECT_EQ(2u, clock.pauses.size());
}

// The limit is asked at every grant: a change takes effect at the next
// read, none lets everything through at once (and what is given back then
// is dropped), a limit that returns finds the bucket full at its own size,
// and the bucket of a lower limit holds no more than that limit's burst.
TEST(RateLimit, FollowsALimitThatChangesBetweenReads) {
  PausedClock clock;
  int64_t rate = 100000;
  quen_rate_limit limit(&clock, [&] { return rate; });
  EXPECT_EQ(100000, limit.bytes_per_second());
  read_until(limit, clock, 1000, 256 * 1024);
  rate = 0;
  const size_t pauses = clock.pauses.size();
  EXPECT_EQ(256 * 1024, limit.grant(256 * 1024));
  limit.give_back(256 * 1024);
  EXPECT_EQ(pauses, clock.pauses.size()) << "no limit, no pause";
  rate = 1000;
  EXPECT_EQ(100, limit.grant(256 * 1024)) << "full again, at the new limit's size";
  rate = 100000;
  const Reads after = read_until(limit, clock, clock.now_ms + 2000, 256 * 1024);
  EXPECT_NEAR(200000, after.read, 2000);
  clock.now_ms += 1000;  // idle: the bucket of 100 kB/s fills up
  rate = 1000;
  EXPECT_EQ(100, limit.grant(256 * 1024)) << "cut to the lower limit's burst";
}

}  // namespace
