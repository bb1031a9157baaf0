/*
 * Tests the FILE readers by feeding them in-memory streams and checking each call's return value,
 * the text left in the buffer and the input that stays unread. Each reader returns the stored
 * length plus one, and 0 when it has nothing more to read, so read_all repeats a call until it
 * gets that 0. The cases cover line ends, tags after '#', texts ended by a tilde or a semicolon,
 * cutting to the buffer with an overflow warning, unusable arguments and header comparison.
 */
#include "quen_core/quen_line_reader.h"

#include <stdio.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/notify_capture.h"
#include "tests/support/stream_file.h"

namespace {

using Input = quen_test::StreamFile;

struct Read {
  int result;
  std::string text;
};

// Calls reader until it returns 0 (at most limit times).
template <class Reader>
std::vector<Read> read_all(FILE* file, Reader reader, int limit = 10) {
  std::vector<Read> reads;
  char buf[FGET_POUND_STRING_SIZE];
  // The limit keeps a reader that never returns 0 from looping forever.
  for (int i = 0; i < limit; ++i) {
    int result = reader(file, buf);
    reads.push_back({result, buf});
    if (result == 0) break;
  }
  return reads;
}

// operator== and PrintTo let gtest compare vectors of Read and print them when a check fails.
bool operator==(const Read& a, const Read& b) { return a.result == b.result && a.text == b.text; }

void PrintTo(const Read& r, std::ostream* os) { *os << "{" << r.result << ", \"" << r.text << "\"}"; }

// A \r and the \n after it each end a line, so "abc\r\ndef" yields an empty line in between; a NUL
// byte also ends a line, and a lone trailing \r ends the last one.
TEST(FgetLineTest, SplitsAtEveryLineEnd) {
  struct Case {
    std::string input;
    std::vector<Read> reads;
  } cases[] = {
      {"abc\r\ndef", {{4, "abc"}, {1, ""}, {4, "def"}, {0, ""}}},
      {"abc\n", {{4, "abc"}, {0, ""}}},
      {"", {{0, ""}}},
      {"\n\n", {{1, ""}, {1, ""}, {0, ""}}},
      {std::string("a\0b", 3), {{2, "a"}, {2, "b"}, {0, ""}}},
      {"\xe9\t x\r", {{5, "\xe9\t x"}, {0, ""}}},
  };
  for (const Case& c : cases) {
    Input in(c.input);
    EXPECT_EQ(c.reads, read_all(in.file, [](FILE* f, char* buf) { return fget_line(f, buf, 100); })) << c.input;
  }
}

// With a 4-byte buffer three characters fit. Even "abc\n", which fits exactly, is reported as an
// overflow, while "ab\n" is not. A cut text is skipped up to its end, and the warning names the
// reader and the kept text. fget_long reads across line ends up to ';'.
TEST(BoundedReaderTest, CutsAndReportsOverflow) {
  struct Case {
    const char* name;
    int (*reader)(FILE*, char*, int);
    std::string input;
    int result;
    const char* text;
    const char* rest;
    bool overflow;
  } cases[] = {
      {"fget_line", fget_line, "abc\nz", 4, "abc", "z", true},
      {"fget_line", fget_line, "abcdef\nz", 4, "abc", "z", true},
      {"fget_line", fget_line, "ab\nz", 3, "ab", "z", false},
      {"fget_tag", fget_tag, "  #Eabcdef 1", 4, "Eab", "1", true},
      {"fget_tag", fget_tag, "#E 1", 2, "E", "1", false},
      {"fget_long", fget_long, "abcdef;\nz", 4, "abc", "z", true},
      {"fget_long", fget_long, "a\nb;\nz", 4, "a\nb", "z", true},
      {"fget_long", fget_long, "a;\nz", 2, "a", "z", false},
  };
  for (const Case& c : cases) {
    quen_test::NotifyCapture log(1);
    Input in(c.input);
    char buf[4];
    EXPECT_EQ(c.result, c.reader(in.file, buf, sizeof buf)) << c.name << " " << c.input;
    EXPECT_STREQ(c.text, buf);
    EXPECT_EQ(c.rest, in.rest());
    std::string expected = c.overflow ? std::string("Warning in ") + c.name + "(), string overflow.  String was:\n" +
                                            c.text + "\n"
                                      : "";
    EXPECT_EQ(expected, log.text()) << c.name << " " << c.input;
  }
}

// A zero size, a null buffer or a null file returns 0 without reading, and both the stream and the
// buffer stay as they were.
TEST(BoundedReaderTest, RefusesUnusableArguments) {
  Input in("abc\n");
  char buf[4] = "xy";
  EXPECT_EQ(0, fget_line(in.file, buf, 0));
  EXPECT_EQ(0, fget_tag(in.file, nullptr, 4));
  EXPECT_EQ(0, fget_long(nullptr, buf, 4));
  EXPECT_EQ(0, fget_tilde_string(nullptr, buf));
  EXPECT_EQ("abc\n", in.rest());
  EXPECT_STREQ("xy", buf);
}

// Text before each '#' is skipped, so "1 2 3" is passed over on the way to "#S"; a blank or a tab
// ends a tag, and a tag that meets the end of input is still returned.
TEST(FgetTagTest, SkipsToPoundAndStopsAtBlank) {
  Input in("junk #E 1 2 3\n#S\ttext\n#end");
  auto tag = [](FILE* f, char* buf) { return fget_tag(f, buf, 100); };
  EXPECT_EQ((std::vector<Read>{{2, "E"}, {2, "S"}, {4, "end"}, {0, ""}}), read_all(in.file, tag));
}

// In fget_tilde_string, a '~' followed by an uppercase letter or another '~' is kept as a pair,
// and any other '~' ends the text and the rest of its line is dropped. fget_semi_string skips one
// leading character, reads to ';' and drops the line end. On empty input it returns 1, not 0.
TEST(FixedSizeReaderTest, ReadsTextAndConsumesItsEnd) {
  struct Case {
    int (*reader)(FILE*, char*);
    std::string input;
    const char* text;
    const char* rest;
  } cases[] = {
      {fget_tilde_string, "Hello ~Rworld~~x~\n#next", "Hello ~Rworld~~x", "#next"},
      {fget_tilde_string, "two\nlines~x", "two\nlines", ""},
      {fget_tilde_string, "~a", "", ""},
      {fget_tilde_string, "open ended~", "open ended", ""},
      {fget_tilde_string, "no tilde", "no tilde", ""},
      {fget_tilde_string, "~~~", "~~", ""},
      {fget_semi_string, " a b\nc;\nz", "a b\nc", "z"},
      {fget_semi_string, "xtext", "text", ""},
      {fget_semi_string, "", "", ""},
  };
  for (const Case& c : cases) {
    Input in(c.input);
    char buf[FGET_SEMI_STRING_SIZE];
    EXPECT_EQ(static_cast<int>(strlen(c.text)) + 1, c.reader(in.file, buf)) << c.input;
    EXPECT_STREQ(c.text, buf);
    EXPECT_EQ(c.rest, in.rest());
  }
}

// 3989 'a' plus the pair "~B" makes 3991 characters, one past 3990, because a pair is stored
// whole; the call returns 3992 and leaves "cd~" unread. A plain run stops at 3990 characters and
// leaves 5000 - 3990 = 1010 unread.
TEST(FgetTildeStringTest, StopsAfter3990CharactersWithoutOverrun) {
  // An escaped pair at the limit stores two characters: 3991 in all.
  std::string input = std::string(3989, 'a') + "~Bcd~";
  Input in(input);
  std::vector<char> buf(FGET_TILDE_STRING_SIZE);
  EXPECT_EQ(3992, fget_tilde_string(in.file, buf.data()));
  EXPECT_EQ(std::string(3989, 'a') + "~B", buf.data());
  EXPECT_EQ("cd~", in.rest());

  Input long_in(std::string(5000, 'b'));
  EXPECT_EQ(3991, fget_tilde_string(long_in.file, buf.data()));
  EXPECT_EQ(1010u, long_in.rest().size());
}

// The buffer keeps 3999 characters and the call returns 4000; the other 1001 's' are read and
// dropped along with ';' and its line end.
TEST(FgetSemiStringTest, DropsTheRestOfALongText) {
  Input in(" " + std::string(5000, 's') + ";\nz");
  std::vector<char> buf(FGET_SEMI_STRING_SIZE);
  EXPECT_EQ(4000, fget_semi_string(in.file, buf.data()));
  EXPECT_EQ(std::string(3999, 's'), buf.data());
  EXPECT_EQ("z", in.rest()) << "the rest of a long text is dropped up to its ';'";
}

// fget_pound_string skips to '#' and reads to the line end without the "\r". A longer line fills
// the buffer with FGET_POUND_STRING_SIZE - 1 characters and the rest of that line is dropped, so
// the next call reads "#next".
TEST(FgetPoundStringTest, ReadsRestOfLineAfterPound) {
  Input in("x #Title here\r\n#END\n");
  auto pound = [](FILE* f, char* buf) { return fget_pound_string(f, buf); };
  EXPECT_EQ((std::vector<Read>{{11, "Title here"}, {4, "END"}, {0, ""}}), read_all(in.file, pound));

  Input long_in("#" + std::string(20000, 'p') + "\n#next\n");
  std::vector<char> buf(FGET_POUND_STRING_SIZE);
  EXPECT_EQ(FGET_POUND_STRING_SIZE, fget_pound_string(long_in.file, buf.data()));
  EXPECT_EQ(std::string(FGET_POUND_STRING_SIZE - 1, 'p'), buf.data());
  EXPECT_EQ(5, fget_pound_string(long_in.file, buf.data()));
  EXPECT_STREQ("next", buf.data());
}

// The result is 1 when the text begins with the header and 0 when it does not or when either
// argument is null; an empty header matches any text.
TEST(FileHeaderCmpTest, ComparesPrefix) {
  EXPECT_EQ(1, file_header_cmp("#Manifest v2", "#Manifest"));
  EXPECT_EQ(1, file_header_cmp("abc", ""));
  EXPECT_EQ(0, file_header_cmp("#Mani", "#Manifest"));
  EXPECT_EQ(0, file_header_cmp(static_cast<const char*>(nullptr), "x"));
  EXPECT_EQ(0, file_header_cmp("x", nullptr));

  Input in("#Manifest v2\nsecond\n");
  // On a stream each call reads one line, so the second call compares "second" and fails.
  EXPECT_EQ(1, file_header_cmp(in.file, "#Manifest"));
  EXPECT_EQ(0, file_header_cmp(in.file, "#Manifest"));
  EXPECT_EQ(0, file_header_cmp(in.file, nullptr));
  EXPECT_EQ("", in.rest());

  quen_test::NotifyCapture log(1);
  Input long_in(std::string(3000, 'h') + "\n");
  // fget_line keeps only 2047 of the 3000 characters and warns, yet those characters still begin
  // with the header, so the comparison succeeds.
  EXPECT_EQ(1, file_header_cmp(long_in.file, "hhh"));
  EXPECT_EQ("Warning in fget_line(), string overflow.  String was:\n" + std::string(2047, 'h') + "\n", log.text());
}

}  // namespace
