#include "quen_socket/quen_http_content_range.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* value;
  int ok;
  int first, last, length;
};

const Case kCases[] = {
    {"bytes 0-99/100", 1, 0, 99, 100},
    {"BYTES 5-5/6", 1, 5, 5, 6},
    {"  bytes   10-19/*  ", 1, 10, 19, -1},
    {"bytes */100", 1, -1, -1, 100},
    {"bytes 0-2147483646/2147483647", 1, 0, 2147483646, 2147483647},
    {"bytes 0-99/99", 0, -1, -1, -1},          // last past the length
    {"bytes 9-8/100", 0, -1, -1, -1},          // last before first
    {"bytes */*", 0, -1, -1, -1},
    {"bytes 0-2147483648/*", 0, -1, -1, -1},   // beyond int
    {"bytes -5-9/10", 0, -1, -1, -1},
    {"bytes 0-9/10 x", 0, -1, -1, -1},
    {"bytes0-9/10", 0, -1, -1, -1},
    {"items 0-9/10", 0, -1, -1, -1},
    {"bytes 0-9", 0, -1, -1, -1},
    {"", 0, -1, -1, -1},
};

TEST(HttpContentRange, ParsesOnlyWholeByteRanges) {
  for (const Case& c : kCases) {
    quen_http_content_range range{7, 7, 7};
    EXPECT_EQ(c.ok, quen_http_parse_content_range(c.value, &range)) << c.value;
    EXPECT_EQ(c.first, range.first) << c.value;
    EXPECT_EQ(c.last, range.last) << c.value;
    EXPECT_EQ(c.length, range.length) << c.value;
  }
  quen_http_content_range range{7, 7, 7};
  EXPECT_EQ(0, quen_http_parse_content_range(nullptr, &range));
  EXPECT_EQ(-1, range.first);
}

}  // namespace
