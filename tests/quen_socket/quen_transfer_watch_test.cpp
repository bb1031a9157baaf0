// The limit decisions on a made-up clock: which limit falls due when, and
// how long the owner may wait in between.

#include "quen_socket/quen_transfer_watch.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

namespace {

// Bytes that arrive at a time, then the verdict asked at another time.
struct Arrival {
  long long at_ms;
  int bytes;
};

struct Case {
  const char* name;
  quen_transfer_limits limits;
  std::vector<Arrival> arrivals;  // in time order, from 0
  long long asked_ms;
  quen_transfer_limit verdict;
  int64_t speed_limit = 0;  // bytes a second our own limit holds it to
};

quen_transfer_limits limits(int idle, int speed_bytes, int speed_ms, int total) {
  quen_transfer_limits l;
  l.idle_ms = idle;
  l.low_speed_bytes = speed_bytes;
  l.low_speed_time_ms = speed_ms;
  l.total_ms = total;
  return l;
}

TEST(TransferWatch, EachLimitFallsDueAtItsTime) {
  const Case cases[] = {
      {"silence up to the idle limit", limits(300, 0, 0, 0), {}, 299, quen_transfer_within_limits},
      {"silence reaching the idle limit", limits(300, 0, 0, 0), {}, 300, quen_transfer_idle},
      {"a byte restarts the idle time", limits(300, 0, 0, 0), {{200, 1}}, 499, quen_transfer_within_limits},
      {"idle after the last byte", limits(300, 0, 0, 0), {{200, 1}}, 500, quen_transfer_idle},
      {"a drip is slow", limits(300, 1024, 1000, 0), {{100, 1}, {300, 1}, {500, 1}, {700, 1}, {900, 1}}, 1000,
       quen_transfer_low_speed},
      {"enough bytes in the window", limits(300, 1024, 1000, 0), {{100, 600}, {300, 600}, {500, 1}, {700, 1}, {900, 1}},
       1000, quen_transfer_within_limits},
      {"a fast start does not excuse a slow second window", limits(0, 1024, 1000, 0),
       {{100, 100000}, {1100, 10}}, 2100, quen_transfer_low_speed},
      {"low speed off with no bytes set", limits(0, 0, 1000, 0), {}, 5000, quen_transfer_within_limits},
      {"low speed off with no time set", limits(0, 1024, 0, 0), {}, 5000, quen_transfer_within_limits},
      {"the total limit counts from the beginning", limits(0, 0, 0, 1000), {{800, 1000000}}, 900,
       quen_transfer_total},
      {"idle before low speed when both are due", limits(1000, 1024, 1000, 0), {}, 1000, quen_transfer_idle},
      {"our speed limit below the low-speed rule: what it lets through is enough", limits(0, 1024, 1000, 0),
       {{100, 30}, {500, 30}, {900, 30}}, 1000, quen_transfer_within_limits, 100},
      {"half of what our limit lets through is enough", limits(0, 1024, 1000, 0), {{900, 50}}, 1000,
       quen_transfer_within_limits, 100},
      {"less than half of it is slow", limits(0, 1024, 1000, 0), {{900, 49}}, 1000, quen_transfer_low_speed, 100},
      {"a speed limit above the rule changes nothing", limits(0, 1024, 1000, 0), {{900, 1023}}, 1000,
       quen_transfer_low_speed, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The transfer began 100 ms before its first wait (the connect).
    quen_transfer_watch watch(c.limits, -100, 0);
    watch.set_speed_limit(c.speed_limit);
    for (const Arrival& a : c.arrivals) {
      EXPECT_EQ(watch.expired(a.at_ms), quen_transfer_within_limits) << "at " << a.at_ms;
      watch.received(a.bytes, a.at_ms);
    }
    EXPECT_EQ(watch.expired(c.asked_ms), c.verdict);
  }
}

TEST(TransferWatch, WaitsEndWhenTheNextLimitFallsDue) {
  quen_transfer_watch watch(limits(300, 1024, 1000, 2000), 0, 0);
  EXPECT_EQ(watch.wait_ms(0, 5000), 300) << "the idle limit first";
  EXPECT_EQ(watch.wait_ms(0, 50), 50) << "never beyond the cap";
  watch.received(2000, 250);
  EXPECT_EQ(watch.wait_ms(900, 5000), 0) << "idle already due";
  watch.received(1, 900);
  EXPECT_EQ(watch.wait_ms(900, 5000), 100) << "the low-speed window ends at 1000";
  ASSERT_EQ(watch.expired(1000), quen_transfer_within_limits);
  watch.received(1, 1100);
  EXPECT_EQ(watch.wait_ms(1100, 5000), 300) << "the next window ends at 2000 with the total limit";
  EXPECT_EQ(watch.wait_ms(1900, 5000), 0);
  quen_transfer_watch unlimited(limits(0, 0, 0, 0), 0, 0);
  EXPECT_EQ(unlimited.wait_ms(123456, 5000), 5000);
}

TEST(TransferWatch, DescriptionsNameTheLimitAndItsValue) {
  quen_transfer_watch watch(limits(30000, 1024, 60000, 500), 0, 0);
  char line[128];
  watch.describe(quen_transfer_idle, line, sizeof line);
  EXPECT_STREQ(line, "no data arrived for 30 seconds (the idle limit)");
  watch.describe(quen_transfer_low_speed, line, sizeof line);
  EXPECT_STREQ(line, "fewer than 1024 bytes arrived in 60 seconds (the low-speed limit)");
  watch.describe(quen_transfer_total, line, sizeof line);
  EXPECT_STREQ(line, "it took longer than 0.5 seconds (the time limit)");
  watch.set_speed_limit(20);
  watch.describe(quen_transfer_low_speed, line, sizeof line);
  EXPECT_STREQ(line, "fewer than 600 bytes arrived in 60 seconds (the low-speed limit)");
}

}  // namespace
