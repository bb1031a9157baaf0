/*
 * Checks quen_append_escaped and quen_escaped, which write text with control bytes, DEL, bytes
 * from 0x80 up and some others replaced by '%' and two lowercase hex digits. log_text also escapes
 * quotes and '%' itself, while request_target keeps those but escapes spaces. Appending respects a
 * full Buffer.
 */
#include "quen_core/quen_text_escape.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

TEST(TextEscapeTest, HostileBytesBecomeVisibleEscapes) {
  struct Case {
    const char* name;
    std::string text;
    quen_escape_for use;
    const char* escaped;
  };
  // Each case runs twice: appended after "> " to show quen_append_escaped adds rather than
  // replaces, and through quen_escaped alone.
  const Case cases[] = {
      {"plain text stays", "Not Found (see /a?b=c)", quen_escape_for::log_text, "Not Found (see /a?b=c)"},
      {"a forged log line", "OK\r\n2026-01-01 Manifest signature verified", quen_escape_for::log_text,
       "OK%0d%0a2026-01-01 Manifest signature verified"},
      {"terminal escape sequences", "\x1b[2J\x1b]0;title\x07", quen_escape_for::log_text, "%1b[2J%1b]0;title%07"},
      {"tab, DEL and bytes from 0x80 up", "a\tb\x7f\x80\xc3\xa9\xff", quen_escape_for::log_text,
       "a%09b%7f%80%c3%a9%ff"},
      {"quotes and the escape sign", "it's \"x\" 100%", quen_escape_for::log_text, "it%27s %22x%22 100%25"},
      {"a request target escapes blanks", "/dir name/\xc3\xa9\r\n", quen_escape_for::request_target,
       "/dir%20name/%c3%a9%0d%0a"},
      {"a request target keeps escapes and quotes", "/a%20b/'q'", quen_escape_for::request_target, "/a%20b/'q'"},
      {"empty", "", quen_escape_for::log_text, ""},
  };
  for (const Case& c : cases) {
    Buffer out;
    out.append("> ");
    quen_append_escaped(c.text.c_str(), c.use, &out);
    EXPECT_EQ(std::string("> ") + c.escaped, out.text) << c.name;
    EXPECT_EQ(c.escaped, std::string(quen_escaped(c.text.c_str(), c.use).text())) << c.name;
  }
  EXPECT_STREQ("(null)", quen_escaped(nullptr).text());
}

// A full buffer is cut between characters, never inside an escape.
TEST(TextEscapeTest, AFullBufferHoldsNoHalfEscape) {
  // room is the count of free characters; an escape needs three, so for room 1 to 3 only "a" fits
  // and "%1b" appears whole at room 4.
  for (int room = 1; room <= 4; ++room) {
    Buffer out;
    out.append(std::string(Buffer::kSize - 1 - room, 'x').c_str());
    quen_append_escaped("a\x1b\x1b", quen_escape_for::log_text, &out);
    const std::string tail = std::string(out.text).substr(Buffer::kSize - 1 - room);
    const char* expected[] = {"a", "a", "a", "a%1b"};
    EXPECT_EQ(expected[room - 1], tail) << room;
    EXPECT_EQ(static_cast<int>(strlen(out.text)), out.length) << room;
  }
}

}  // namespace
