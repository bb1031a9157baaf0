// Retry-After values: delta-seconds and the three forms of an HTTP date,
// each field range-checked.

#include "quen_socket/quen_http_retry_after.h"

#include <gtest/gtest.h>

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT, the date of RFC 9110's examples.
const int64_t kExampleDate = 784111777;

// Rows with parsed false expect seconds of -1, the value the test sets before each call. So a
// failed parse must leave the out-parameter unwritten.
struct RetryAfterCase {
  const char* value;
  int64_t now;
  bool parsed;
  int64_t seconds;
};

TEST(HttpRetryAfter, SecondsAndDatesInEveryFormRecipientsMustAccept) {
  // Two minutes before the example date, so each accepted form of that date gives 120. At
  // kExampleDate + 5 the date is past and the result is 0, not negative.
  const int64_t now = kExampleDate - 120;
  // The over-long number is clamped to 2147483648 rather than rejected. At now 1700000000, year
  // "50" reads as 2050: 2524608010 is 00:00:10 on its first day. Year "90" reads as 1990, in the
  // past, so 0. 23:59:60 counts as the next midnight, 1483228800, which is 10 seconds after now.
  const RetryAfterCase cases[] = {
      {"2", now, true, 2},
      {" 120\t", now, true, 120},
      {"0", now, true, 0},
      {"99999999999999999999999", now, true, 2147483648LL},
      {"Sun, 06 Nov 1994 08:49:37 GMT", now, true, 120},
      {"Sunday, 06-Nov-94 08:49:37 GMT", now, true, 120},
      {"Sun Nov  6 08:49:37 1994", now, true, 120},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate + 5, true, 0},
      // A two-digit year is the one at most 50 years ahead of now.
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0, true, 0},
      {"Saturday, 01-Jan-50 00:00:10 GMT", 1700000000, true, 2524608010LL - 1700000000},
      {"Sunday, 01-Jan-90 00:00:00 GMT", 1700000000, true, 0},
      {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800 - 1, true, 1},
      {"Sat, 31 Dec 2016 23:59:60 GMT", 1483228790, true, 10},
      {"", now, false, -1},
      {"-1", now, false, -1},
      {"1.5", now, false, -1},
      {"2 s", now, false, -1},
      {"Sun, 06 Nov 1994 08:49:37 UTC", now, false, -1},
      {"Sun, 06 Nov 1994 08:49:37 GMT x", now, false, -1},
      {"Sun, 6 Nov 1994 08:49:37 GMT", now, false, -1},
      {"sun, 06 Nov 1994 08:49:37 GMT", now, false, -1},
      {"Sun, 06 nov 1994 08:49:37 GMT", now, false, -1},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", now, false, -1},
      {"Sun, 31 Nov 1994 08:49:37 GMT", now, false, -1},
      {"Sun, 29 Feb 2023 08:49:37 GMT", now, false, -1},
      {"Sun, 00 Nov 1994 08:49:37 GMT", now, false, -1},
      {"Sun, 06 Nov 1994 24:00:00 GMT", now, false, -1},
      {"Sun, 06 Nov 1994 08:60:00 GMT", now, false, -1},
      {"Sun, 06 Nov 1994 08:49:61 GMT", now, false, -1},
      {"Sun Nov 6 08:49:37 1994", now, false, -1},
      {"Sun Nov  6 08:49:37 94", now, false, -1},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", now, false, -1},
  };
  for (const RetryAfterCase& c : cases) {
    SCOPED_TRACE(c.value);
    int64_t seconds = -1;
    EXPECT_EQ(quen_http_parse_retry_after(c.value, c.now, &seconds), c.parsed);
    EXPECT_EQ(seconds, c.seconds);
  }
  int64_t untouched = -1;
  // A null value is refused.
  EXPECT_FALSE(quen_http_parse_retry_after(nullptr, 0, &untouched));
}

// 2000 is a leap year and 2100 is not, so both dates test the leap-day count. The last line shows
// that a time before the epoch comes out negative.
TEST(HttpRetryAfter, CalendarDaysAcrossLeapYearsAndCenturies) {
  EXPECT_EQ(quen_http_unix_time(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(quen_http_unix_time(1994, 11, 6, 8, 49, 37), kExampleDate);
  EXPECT_EQ(quen_http_unix_time(2000, 3, 1, 0, 0, 0), 951868800);
  EXPECT_EQ(quen_http_unix_time(2100, 3, 1, 0, 0, 0), 4107542400LL);
  EXPECT_EQ(quen_http_unix_time(1969, 12, 31, 23, 59, 59), -1);
}

}  // namespace
