// The wait a server asks for with "Retry-After" (RFC 9110, section 10.2.3).
//
// The value is either delta-seconds (digits only) or an HTTP date, in the
// preferred form or one of the two obsolete forms every recipient must
// accept:
//   IMF-fixdate  "Sun, 06 Nov 1994 08:49:37 GMT"
//   RFC 850      "Sunday, 06-Nov-94 08:49:37 GMT" (a two-digit year more
//                than 50 years ahead of now is taken a century earlier)
//   asctime      "Sun Nov  6 08:49:37 1994"
// Blanks around the value are ignored. Every field is range-checked (the
// day against its month, a leap second allowed), the day name must be
// one of its form, and nothing may follow. Delta-seconds beyond 2^31 are
// taken as 2^31 (RFC 9111, section 1.2.2).
//
// Stateless; any thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_RETRY_AFTER_H
#define QUEN_SOCKET_QUEN_HTTP_RETRY_AFTER_H

#include <stdint.h>

// Parses value (null: false) and stores in *seconds how long to wait from
// now_unix (seconds since 1970 UTC): the delta, or the date minus now
// (0 for a date that has passed). Returns true on success; false, with
// *seconds untouched, for a value that is neither form.
[[nodiscard]] bool quen_http_parse_retry_after(const char* value, int64_t now_unix, int64_t* seconds);

// Seconds since 1970 UTC of a date in the proleptic Gregorian calendar
// (month 1..12, day, hour, minute and second already range-checked).
int64_t quen_http_unix_time(int year, int month, int day, int hour, int minute, int second);

#endif  // QUEN_SOCKET_QUEN_HTTP_RETRY_AFTER_H
