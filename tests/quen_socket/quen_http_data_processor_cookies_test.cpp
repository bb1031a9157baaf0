// Cookies and basic-authentication credentials of the HTTP message
// processor.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quen_socket/quen_http_cookie.h"
#include "quen_socket/quen_http_data_processor.h"
#include "tests/quen_socket/http_recorder.h"
#include "tests/support/log_capture.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string cookie_lines(quen_http_data_processor_oline& p) {
  Buffer lines;
  p.print_outgoing_cookies(lines);
  return lines.text;
}

int list_length(const quen_http_cookie* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

TEST(HttpCookie, Setters) {
  quen_test::LogCapture log;
  quen_http_cookie c;
  EXPECT_EQ(1, c.secure);
  EXPECT_EQ(300, c.max_age);
  EXPECT_STREQ("", c.key);

  EXPECT_EQ(1, c.set_key(std::string(63, 'k').c_str()));
  EXPECT_EQ(0, c.set_key(std::string(64, 'K').c_str()));
  EXPECT_EQ(std::string(63, 'k'), c.key);
  EXPECT_TRUE(contains(log.text(), "Error in quen_http_cookie::set_key() - incoming string '" + std::string(64, 'K') +
                                       "' too long."));
  EXPECT_EQ(1, c.set_key(nullptr));
  EXPECT_STREQ("", c.key);

  EXPECT_EQ(1, c.set_domain("example.org"));
  EXPECT_EQ(0, c.set_domain(std::string(64, 'd').c_str()));
  EXPECT_STREQ("example.org", c.domain);
  EXPECT_TRUE(contains(log.text(), "Error in quen_http_cookie::set_domain() - incoming string '"));

  EXPECT_EQ(1, c.set_value(std::string(255, 'v').c_str()));
  const std::string secret = "S3cr3t" + std::string(250, 'x');
  EXPECT_EQ(0, c.set_value(secret.c_str()));
  EXPECT_EQ(std::string(255, 'v'), c.value);
  EXPECT_TRUE(contains(log.text(), "Error in quen_http_cookie::set_value() - incoming string of 256 characters too long."));
  EXPECT_FALSE(contains(log.text(), "S3cr3t"));
}

TEST(HttpCookies, ExtractReceived) {
  struct Case {
    const char* prefix;
    const char* header;
    int stored;
    std::vector<std::pair<const char*, const char*>> values;  // null value: absent
  };
  const Case cases[] = {
      {"app_", "app_id=7; other=1; APP_x=a=b", 2, {{"id", "7"}, {"x", "a=b"}, {"other", nullptr}}},
      {"", "a=1;b; c=3 ;;\td=", 4, {{"a", "1"}, {"b", ""}, {"c", "3"}, {"d", ""}}},
      {"", "a=1; A=2", 2, {{"a", "2"}}},
      {"p", "p=all", 1, {{"", "all"}}},
      {"", " ; ", 0, {}},
  };
  for (const Case& k : cases) {
    quen_http_data_processor_oline p;
    ASSERT_EQ(1, p.set_cookie_prefix(k.prefix));
    EXPECT_EQ(k.stored, p.extract_received_cookies(k.header)) << k.header;
    for (const auto& v : k.values) {
      const char* value = p.get_received_cookie_value(v.first);
      if (v.second) {
        ASSERT_NE(nullptr, value) << k.header << " " << v.first;
        EXPECT_STREQ(v.second, value) << k.header << " " << v.first;
      } else {
        EXPECT_EQ(nullptr, value) << k.header << " " << v.first;
      }
    }
  }
  quen_http_data_processor_oline p;
  EXPECT_EQ(0, p.extract_received_cookies(nullptr));
}

TEST(HttpCookies, ReceivedCookiesAccumulateOverRequests) {
  quen_test::HttpRecorder r;
  r.processor.set_cookie_prefix("app_");
  ASSERT_EQ(1, r.feed("GET / HTTP/1.1\r\nCookie: app_id=7; x=1\r\n\r\nGET / HTTP/1.1\r\nCookie: app_n=2; APP_ID=8\r\n\r\n"));
  EXPECT_STREQ("8", r.processor.get_received_cookie_value("id"));
  EXPECT_STREQ("2", r.processor.get_received_cookie_value("N"));
  EXPECT_EQ(2, list_length(r.processor.received_cookies));
  r.processor.destroy_received_cookie("ID");
  r.processor.destroy_received_cookie("absent");
  EXPECT_EQ(nullptr, r.processor.get_received_cookie_value("id"));
  EXPECT_EQ(1, list_length(r.processor.received_cookies));
}

// "Cookie:" lines of distinct names c0, c1, ... with values v0, v1, ...
std::string cookie_header_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "Cookie: c" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  return lines;
}

TEST(HttpCookies, ARequestKeepsAtMostTheCapAndAResponseNone) {
  const int cap = kMaxReceivedCookies;
  struct Case {
    bool response;  // the lines arrive in a response to our request
    int lines;
    int kept;
  } cases[] = {
      {false, cap, cap}, {false, cap + 1, cap}, {false, 200000, cap},
      {true, 1, 0},      {true, 200000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.response ? " in a response" : " in a request"));
    quen_test::HttpRecorder r;
    std::string message;
    if (c.response) {
      ASSERT_EQ(1, r.processor.start_http_GET("h", "/"));
      r.drain();
      message = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nSet-Cookie: s=1\r\n";
    } else {
      message = "GET / HTTP/1.1\r\nHost: h\r\n";
    }
    // The last line renews the first cookie, which is kept at the cap.
    message += cookie_header_lines(c.lines) + "Cookie: c0=renewed\r\n\r\n";
    ASSERT_EQ(1, r.feed(message));
    EXPECT_EQ(0, r.processor.failed);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(c.response ? "header 200" : "header 0", r.events[0]);
    EXPECT_EQ(c.kept, list_length(r.processor.received_cookies));
    if (c.response) {
      EXPECT_EQ(nullptr, r.processor.get_received_cookie_value("s"));
      EXPECT_EQ(nullptr, r.processor.get_received_cookie_value("c0"));
    } else {
      EXPECT_STREQ("renewed", r.processor.get_received_cookie_value("c0"));
      const std::string last = std::to_string(cap - 1), first_dropped = "c" + std::to_string(cap);
      EXPECT_STREQ(("v" + last).c_str(), r.processor.get_received_cookie_value(("c" + last).c_str()));
      EXPECT_EQ(nullptr, r.processor.get_received_cookie_value(first_dropped.c_str()));
    }
  }
  // Beyond the cap a new name is refused and not counted; a known one is
  // still updated.
  quen_http_data_processor_oline p;
  for (int i = 0; i < cap; ++i) ASSERT_EQ(1, p.create_received_cookie(("k" + std::to_string(i)).c_str(), "1"));
  EXPECT_EQ(0, p.create_received_cookie("one_more", "1"));
  EXPECT_EQ(1, p.extract_received_cookies("k0=2; another=3"));
  EXPECT_STREQ("2", p.get_received_cookie_value("k0"));
  EXPECT_EQ(nullptr, p.get_received_cookie_value("another"));
}

TEST(HttpCookies, TooLongValueIsRefused) {
  quen_test::LogCapture log;
  quen_http_data_processor_oline p;
  const std::string long_value(256, 'v');
  EXPECT_EQ(1, p.extract_received_cookies(("fresh=" + long_value).c_str()));
  EXPECT_STREQ("", p.get_received_cookie_value("fresh"));
  ASSERT_EQ(1, p.create_received_cookie("kept", "old"));
  EXPECT_EQ(0, p.create_received_cookie("kept", long_value.c_str()));
  EXPECT_STREQ("old", p.get_received_cookie_value("kept"));
  EXPECT_EQ(0, p.create_outgoing_cookie("out", long_value.c_str(), "", 1, 0));
  EXPECT_STREQ("", p.get_outgoing_cookie_value("out"));
  EXPECT_FALSE(contains(log.text(), long_value));
}

TEST(HttpCookies, OutgoingLines) {
  quen_http_data_processor_oline p;
  ASSERT_EQ(1, p.set_cookie_prefix("app_"));
  p.create_outgoing_cookie("first", "1", "example.org", 60, 1);
  p.create_outgoing_cookie("second", "2", "", 0, 0);
  p.create_outgoing_cookie("FIRST", "one", "example.com", 120, 0);  // updates in place
  p.destroy_outgoing_cookie("gone", "d");
  EXPECT_EQ(
      "Set-Cookie: app_gone=; Domain=d; Path=/; Max-Age=0; HttpOnly\r\n"
      "Set-Cookie: app_second=2; Domain=; Path=/; Max-Age=0; HttpOnly\r\n"
      "Set-Cookie: app_first=one; Domain=example.com; Path=/; Max-Age=120; HttpOnly\r\n",
      cookie_lines(p));
  EXPECT_STREQ("one", p.get_outgoing_cookie_value("first"));
  EXPECT_EQ(nullptr, p.get_outgoing_cookie_value("third"));
  p.create_outgoing_cookie("evil", "a\r\nX: y", "", 1, 0);
  EXPECT_EQ(0u, cookie_lines(p).find("Set-Cookie: app_evil=a  X: y; Domain=;"));
}

TEST(HttpCookies, Prefix) {
  quen_http_data_processor_oline p;
  EXPECT_EQ(1, p.set_cookie_prefix(std::string(31, 'p').c_str()));
  EXPECT_EQ(0, p.set_cookie_prefix(std::string(32, 'q').c_str()));
  EXPECT_EQ(std::string(31, 'p'), p.cookie_prefix);
  EXPECT_EQ(1, p.set_cookie_prefix(nullptr));
  EXPECT_STREQ("", p.cookie_prefix);
}

TEST(HttpCredentials, LengthsAndLog) {
  quen_test::LogCapture log;
  quen_http_data_processor_oline p;
  const std::string user(63, 'u');
  EXPECT_EQ(1, p.set_basic_authenticaion_credentials(user.c_str(), std::string(63, 'w').c_str()));
  EXPECT_EQ(user, p.auth_user);

  const std::string password = "PwD" + std::string(61, 'z');
  EXPECT_EQ(0, p.set_basic_authenticaion_credentials("user", password.c_str()));
  EXPECT_STREQ("user", p.auth_user);
  EXPECT_EQ(password.substr(0, 63), p.auth_password);
  EXPECT_TRUE(contains(log.text(), "set_basic_authenticaion_credentials()"));
  EXPECT_FALSE(contains(log.text(), "PwD"));

  EXPECT_EQ(1, p.set_basic_authenticaion_credentials(nullptr, nullptr));
  EXPECT_STREQ("", p.auth_user);
  EXPECT_STREQ("", p.auth_password);
  quen_test::HttpRecorder r;
  ASSERT_EQ(1, r.processor.start_http_GET("h", "/"));
  EXPECT_FALSE(contains(r.drain(), "Authorization"));
}

}  // namespace
