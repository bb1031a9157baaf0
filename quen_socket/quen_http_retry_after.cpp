/*
 * Reads a Retry-After value into the seconds to wait from now_unix: a capped count of seconds, or
 * a date in one of three HTTP date forms turned into Unix time by quen_http_unix_time. Each form
 * is tried on its own copy of one Cursor, whose steps either consume what they expect or fail. The
 * day of the month is checked against the month only afterwards.
 */
#include "quen_socket/quen_http_retry_after.h"

#include <string.h>

namespace {

// The sum is capped after each digit, so a value of any length stays in range and ends at the cap.
const int64_t kMostDeltaSeconds = 2147483648LL;

const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A read position in the value; every step either advances over what it
// expects and returns true, or returns false.
struct Cursor {
  const char* at;
  const char* end;

  bool literal(const char* text) {
    size_t n = strlen(text);
    if (static_cast<size_t>(end - at) < n || memcmp(at, text, n) != 0) return false;
    at += n;
    return true;
  }
  // Exactly count digits.
  bool digits(int count, int* value) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
      if (at + i >= end || at[i] < '0' || at[i] > '9') return false;
      v = v * 10 + (at[i] - '0');
    }
    at += count;
    *value = v;
    return true;
  }
  // One of count names; *index is its position (1-based).
  bool one_of(const char* const* names, int count, int* index) {
    for (int i = 0; i < count; ++i) {
      const char* saved = at;
      if (literal(names[i])) {
        // A name must not be the start of a longer word ("Mon" of "Monday").
        if (at < end && ((*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z'))) {
          at = saved;
          continue;
        }
        *index = i + 1;
        return true;
      }
    }
    return false;
  }
  // "HH:MM:SS", range-checked.
  bool time_of_day(int* hour, int* minute, int* second) {
    return digits(2, hour) && literal(":") && digits(2, minute) && literal(":") && digits(2, second) &&
           *hour <= 23 && *minute <= 59 && *second <= 60;
  }
  bool done() const { return at == end; }
};

struct Date {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The Cursor is taken by value, so each form starts from the first character. The day name is
// matched but never compared with the date.
bool imf_fixdate(Cursor c, Date* d) {
  int ignored;
  return c.one_of(kShortDays, 7, &ignored) && c.literal(", ") && c.digits(2, &d->day) && c.literal(" ") &&
         c.one_of(kMonths, 12, &d->month) && c.literal(" ") && c.digits(4, &d->year) && c.literal(" ") &&
         c.time_of_day(&d->hour, &d->minute, &d->second) && c.literal(" GMT") && c.done();
}

bool rfc850_date(Cursor c, Date* d, int current_year) {
  int ignored;
  int two_digits;
  if (!(c.one_of(kLongDays, 7, &ignored) && c.literal(", ") && c.digits(2, &d->day) && c.literal("-") &&
        c.one_of(kMonths, 12, &d->month) && c.literal("-") && c.digits(2, &two_digits) && c.literal(" ") &&
        c.time_of_day(&d->hour, &d->minute, &d->second) && c.literal(" GMT") && c.done())) {
    return false;
  }
  // The year with those last digits that is at most 50 years ahead.
  d->year = current_year - current_year % 100 + two_digits;
  if (d->year > current_year + 50) d->year -= 100;
  if (d->year + 100 <= current_year + 50) d->year += 100;
  return true;
}

bool asctime_date(Cursor c, Date* d) {
  int ignored;
  if (!(c.one_of(kShortDays, 7, &ignored) && c.literal(" ") && c.one_of(kMonths, 12, &d->month) &&
        c.literal(" "))) {
    return false;
  }
  // A one-digit day is padded with a space ("Nov  6"): an extra blank means one digit follows,
  // else two.
  bool day = c.literal(" ") ? c.digits(1, &d->day) : c.digits(2, &d->day);
  return day && c.literal(" ") && c.time_of_day(&d->hour, &d->minute, &d->second) && c.literal(" ") &&
         c.digits(4, &d->year) && c.done();
}

int year_of(int64_t unix_seconds) {
  // Walk from 1970; the clock is within a few centuries of it.
  int year = 1970;
  int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : 0;
  while (days >= (is_leap(year) ? 366 : 365)) days -= is_leap(year++) ? 366 : 365;
  return year;
}

}  // namespace

int64_t quen_http_unix_time(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1970-01-01 to the date, by whole years counted from 0000-03-01
  // (so that the leap day ends a year).
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  // Months count from March: March gives 0, February (11) gives 337, the days before it in such a
  // year.
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01: y 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool quen_http_parse_retry_after(const char* value, int64_t now_unix, int64_t* seconds) {
  if (!value) return false;
  const char* begin = value;
  const char* end = value + strlen(value);
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (begin == end) return false;

  // strspn stops at the first non-digit, trailing blanks included, so this holds only when every
  // byte up to end is a digit.
  if (strspn(begin, "0123456789") >= static_cast<size_t>(end - begin)) {
    int64_t delta = 0;
    for (const char* p = begin; p < end; ++p) {
      delta = delta * 10 + (*p - '0');
      if (delta > kMostDeltaSeconds) delta = kMostDeltaSeconds;
    }
    *seconds = delta;
    return true;
  }

  Cursor cursor{begin, end};
  Date d;
  if (!imf_fixdate(cursor, &d) && !rfc850_date(cursor, &d, year_of(now_unix)) && !asctime_date(cursor, &d)) {
    return false;
  }
  // Only the day against its month waits for the year, so "29 Feb" passes only in a leap year.
  if (d.day < 1 || d.day > days_in_month(d.year, d.month)) return false;
  const int64_t when = quen_http_unix_time(d.year, d.month, d.day, d.hour, d.minute, d.second);
  *seconds = when > now_unix ? when - now_unix : 0;
  return true;
}
