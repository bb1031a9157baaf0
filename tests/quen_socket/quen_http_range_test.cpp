#include "quen_socket/quen_http_range.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(HttpRange, TheValidatorIsAStrongEntityTagElseTheDateWithoutAny) {
  struct Case {
    const char* etag;
    const char* last_modified;
    const char* validator;
  } cases[] = {
      {"\"5f3a-100\"", "Tue, 15 Dec 2026 10:00:00 GMT", "\"5f3a-100\""},
      {"", "Tue, 15 Dec 2026 10:00:00 GMT", "Tue, 15 Dec 2026 10:00:00 GMT"},
      {nullptr, "Tue, 15 Dec 2026 10:00:00 GMT", "Tue, 15 Dec 2026 10:00:00 GMT"},
      // A weak tag may not go into If-Range, and hides the date (RFC 9110 13.1.5).
      {"W/\"5f3a-100\"", "Tue, 15 Dec 2026 10:00:00 GMT", ""},
      {"", "", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.validator, quen_http_range_validator(c.etag, c.last_modified))
        << (c.etag ? c.etag : "(null)") << " / " << (c.last_modified ? c.last_modified : "(null)");
  }
}

TEST(HttpRange, AUsableValidatorIsOneLineOfPrintableText) {
  struct Case {
    std::string text;
    int usable;
  } cases[] = {
      {"\"5f3a-100\"", 1},
      {"Tue, 15 Dec 2026 10:00:00 GMT", 1},
      {std::string(255, 'v'), 1},
      {std::string(256, 'v'), 0},
      {"", 0},
      {"\"a\"\nname other", 0},
      {"\"a\"\r", 0},
      {"tab\there", 0},
      {"caf\xc3\xa9", 0},
      {"del\x7f", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.usable, quen_http_range_validator_usable(c.text.c_str())) << c.text;
  EXPECT_EQ(0, quen_http_range_validator_usable(nullptr));
}

// A request for the bytes from 1000 on of a body of 4000 bytes.
TEST(HttpRange, OnlyTheRestAskedForContinues) {
  const quen_http_range_request asked = {1000, "\"v\"", 4000};
  const quen_http_range_request size_unknown = {1000, "\"v\"", -1};
  struct Case {
    const char* name;
    int status;
    quen_http_content_range range;
    int content_length;
    const quen_http_range_request& request;
    quen_http_range_answer answer;
  } cases[] = {
      {"the rest", 206, {1000, 3999, 4000}, 3000, asked, quen_http_range_continues},
      {"the rest, no length", 206, {1000, 3999, 4000}, -1, asked, quen_http_range_continues},
      {"the rest of a size not known", 206, {1000, 3999, -1}, 3000, asked, quen_http_range_continues},
      {"another size, none expected", 206, {1000, 4999, 5000}, 4000, size_unknown, quen_http_range_continues},
      {"whole body", 200, {-1, -1, -1}, 4000, asked, quen_http_range_whole},
      {"range not satisfiable", 416, {-1, -1, 4000}, 0, asked, quen_http_range_refused},
      {"starts elsewhere", 206, {0, 3999, 4000}, 4000, asked, quen_http_range_refused},
      {"stops before the end", 206, {1000, 1999, 4000}, 1000, asked, quen_http_range_refused},
      {"another size", 206, {1000, 4999, 5000}, 4000, asked, quen_http_range_refused},
      {"length disagrees", 206, {1000, 3999, 4000}, 2999, asked, quen_http_range_refused},
      {"no Content-Range (several parts)", 206, {-1, -1, -1}, 500, asked, quen_http_range_refused},
      {"not found", 404, {-1, -1, -1}, 0, asked, quen_http_range_unusable},
      {"redirect", 301, {-1, -1, -1}, 0, asked, quen_http_range_unusable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, quen_http_range_judge(c.status, c.range, c.content_length, c.request)) << c.name;
  }
}

}  // namespace
