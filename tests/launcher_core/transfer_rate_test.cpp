// The status line's speed and time left: the texts for known and unknown
// speeds and sizes, and the averaging window that keeps them steady.

#include "launcher_core/transfer_rate.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
  long long done;
  long long total;
  double bytes_per_second;
  const char* text;
};

TEST(TransferStatusText, SaysShareSpeedAndTimeLeft) {
  const TextCase cases[] = {
      {35, 100, 0, "Downloading - 35.0% - stalled"},
      {350, 1000, -1, "Downloading - 35.0%"},
      {3500000, 10000000, 2100000, "Downloading - 35.0% - 2.1 MB/s - 4 s left"},
      {0, 27200000, 2100000, "Downloading - 0.0% - 2.1 MB/s - 13 s left"},
      {0, 100000000, 1000000, "Downloading - 0.0% - 1.0 MB/s - 2 min left"},
      {0, 4000000000LL, 1000000, "Downloading - 0.0% - 1.0 MB/s - more than an hour left"},
      {999, 1000, 500, "Downloading - 99.9% - 500 B/s - 1 s left"},
      {1000, 1000, 12500, "Downloading - 100.0% - 12.5 kB/s"},
      {12300000, -1, 2500000000.0, "Downloading - 12.3 MB - 2.5 GB/s"},
      {512, 0, -1, "Downloading - 512 B"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(transfer_status_text(c.done, c.total, c.bytes_per_second), c.text)
        << c.done << " of " << c.total << " at " << c.bytes_per_second;
  }
}

// A limit the player set ends the line; none leaves it as it is.
TEST(TransferStatusText, EndsWithTheSpeedLimit) {
  EXPECT_EQ(transfer_status_text(3500, 10000, 256000, 256000),
            "Downloading - 35.0% - 256.0 kB/s - 1 s left - limited to 256 kB/s");
  EXPECT_EQ(transfer_status_text(350, 1000, -1, 5000000), "Downloading - 35.0% - limited to 5 MB/s");
  EXPECT_EQ(transfer_status_text(350, 1000, -1, 0), "Downloading - 35.0%");
  const struct {
    long long limit;
    const char* text;
  } limits[] = {{0, "no limit"},          {-1, "no limit"},         {999, "999 B/s"},
                {256000, "256 kB/s"},     {102400, "102.4 kB/s"},   {1000000, "1 MB/s"},
                {1500000, "1.5 MB/s"},    {10000000, "10 MB/s"},    {10000000000LL, "10 GB/s"}};
  for (const auto& l : limits) EXPECT_EQ(transfer_speed_limit_text(l.limit), l.text) << l.limit;
}

TEST(TransferRate, AveragesOverTheWindowAndStartsOverWithTheDownload) {
  transfer_rate rate;
  EXPECT_EQ(rate.status_text(), "Downloading - 0 B");
  rate.add(0, 10000000, 100000);
  rate.add(400000, 10000000, 100500);
  // Half a second is too short to tell a speed.
  EXPECT_LT(rate.bytes_per_second(), 0);
  EXPECT_EQ(rate.status_text(), "Downloading - 4.0%");
  // An uneven second and a half: 1 MB/s on average.
  rate.add(500000, 10000000, 101000);
  rate.add(1500000, 10000000, 101500);
  EXPECT_DOUBLE_EQ(rate.bytes_per_second(), 1e6);
  EXPECT_EQ(rate.status_text(), "Downloading - 15.0% - 1.0 MB/s - 9 s left");
  // Ten seconds on at 100 kB/s: the fast start has left the window.
  for (long long ms = 102500; ms <= 111500; ms += 1000) rate.add(1500000 + (ms - 101500) * 100, 10000000, ms);
  EXPECT_DOUBLE_EQ(rate.bytes_per_second(), 1e5);
  // Nothing more for the whole window: stalled.
  rate.add(2500000, 10000000, 117000);
  EXPECT_EQ(rate.status_text(), "Downloading - 25.0% - stalled");
  // The download started over: what came before is forgotten.
  rate.add(1000, 10000000, 117100);
  EXPECT_LT(rate.bytes_per_second(), 0);
}

}  // namespace
