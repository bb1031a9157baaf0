/*
 * Exercises the string helpers: Buffer, whose length reaches kSize once an append was cut, plus
 * duplication, bounded copying, integer parsing, word stepping and wildcard matching. Error
 * reports are caught with NotifyCapture and compared as text, so their wording is part of what is
 * checked. Tables of cases run under SCOPED_TRACE so a failure names its input.
 */
#include "quen_core/quen_string.h"

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/notify_capture.h"

namespace {

using quen_test::NotifyCapture;

// One byte of kSize is kept for the terminating NUL; a length of kSize, one above this, is how a
// cut append shows.
const int kMost = Buffer::kSize - 1;  // characters a buffer can hold

std::string text_of(const Buffer& b) { return std::string(b.text); }

// Clears first so the buffer holds exactly the given count of 'x', up to kMost.
void fill(Buffer* b, int characters) {
  b->clear();
  b->append(std::string(characters, 'x').c_str());
}

TEST(BufferTest, AppendCutsAtTheEndAndMarksTheBufferFull) {
  // Row two traces a cut: kMost-1 held plus 5 appended stores just one more, giving kMost
  // characters, and length becomes kSize to mark the loss; row three appends only the one that
  // fits, so length stays kMost.
  struct Case {
    int held;
    int appended;
    int expected_chars;
    int expected_length;
  } cases[] = {
      {0, 7000, kMost, Buffer::kSize},
      {kMost - 1, 5, kMost, Buffer::kSize},
      {kMost - 1, 1, kMost, kMost},
      {0, kMost, kMost, kMost},
      {10, 20, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " + " << c.appended);
    Buffer b;
    fill(&b, c.held);
    b.append(std::string(c.appended, 'y').c_str());
    EXPECT_EQ(c.expected_chars, static_cast<int>(strlen(b.text)));
    EXPECT_EQ(c.expected_length, b.length);
  }
}

// Once length reads kSize, neither append nor append_char changes the text or the length.
TEST(BufferTest, AFullBufferTakesNothingMore) {
  Buffer b;
  b.append(std::string(7000, 'y').c_str());
  ASSERT_EQ(Buffer::kSize, b.length);
  std::string before = text_of(b);
  b.append("more");
  b.append_char('z');
  EXPECT_EQ(Buffer::kSize, b.length);
  EXPECT_EQ(before, text_of(b));
}

// A null pointer appends the six characters "(null)", here after "a" for a length of 7.
TEST(BufferTest, AppendOfNullAddsAMarker) {
  Buffer b;
  b.append("a");
  b.append(nullptr);
  EXPECT_EQ("a(null)", text_of(b));
  EXPECT_EQ(7, b.length);
}

// append_char fills the last slot at index kMost-1; a further call leaves length at kMost instead
// of raising it to kSize as append does.
TEST(BufferTest, AppendCharStopsOneShortOfTheEnd) {
  Buffer b;
  fill(&b, kMost - 1);
  b.append_char('z');
  EXPECT_EQ(kMost, b.length);
  EXPECT_EQ('z', b.text[kMost - 1]);
  b.append_char('w');
  EXPECT_EQ(kMost, b.length);
  EXPECT_EQ('\0', b.text[kMost]);
}

TEST(BufferTest, AppendWordTakesTheLeadingWordOnly) {
  // A word ends at a space, tab or newline but not at a carriage return, and leading blanks give
  // an empty word; the ">" prefix shows the word is appended.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc def", "abc"}, {" abc", ""},      {"a\rb c", "a\rb"}, {"ab\tc", "ab"},
      {"ab\nc", "ab"},    {"", ""},          {"word", "word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Buffer b;
    b.append(">");
    b.append_word(c.in);
    EXPECT_EQ(std::string(">") + c.out, text_of(b));
    EXPECT_EQ(static_cast<int>(strlen(b.text)), b.length);
  }
}

// With one slot left only the 'a' is stored, length stays kMost rather than kSize, and the NUL
// still sits at index kMost.
TEST(BufferTest, AppendWordIsCutAtTheLastCharacter) {
  Buffer b;
  fill(&b, kMost - 1);
  b.append_word("abc def");
  EXPECT_EQ(kMost, b.length);
  EXPECT_EQ('a', b.text[kMost - 1]);
  EXPECT_EQ('\0', b.text[kMost]);
}

// set_word drops the old text first, so leading blanks or null leave the buffer empty.
TEST(BufferTest, SetWordReplacesTheText) {
  Buffer b;
  b.append("old");
  b.set_word("  lead");
  EXPECT_EQ("", text_of(b));
  b.set_word("new words");
  EXPECT_EQ("new", text_of(b));
  b.set_word(nullptr);
  EXPECT_EQ("", text_of(b));
  EXPECT_EQ(0, b.length);
}

TEST(BufferTest, CopiesAreIndependentValues) {
  Buffer a;
  a.append("one");
  Buffer b = a;
  b.append(" two");
  EXPECT_EQ("one", text_of(a));
  EXPECT_EQ("one two", text_of(b));
}

TEST(BufferTest, ADestroyedBufferReadsDead) {
  // The buffer lives in raw storage so its bytes can be read after the destructor, which leaves
  // the text "dead" and a length of 4.
  alignas(Buffer) unsigned char storage[sizeof(Buffer)];
  Buffer* b = new (storage) Buffer;
  b->append("some text that is longer");
  b->~Buffer();
  // To the compiler the object's storage holds nothing once its lifetime
  // has ended; an opaque use of the bytes makes it read what is there.
  __asm__ __volatile__("" : : "r"(storage) : "memory");
  int32_t length;
  memcpy(&length, storage + offsetof(Buffer, length), sizeof length);
  EXPECT_STREQ("dead", reinterpret_cast<const char*>(storage + offsetof(Buffer, text)));
  EXPECT_EQ(4, length);
}

// quen_string_free takes the pointer's address so it can null it; freeing that null again or
// passing nullptr is accepted, sfree nulls the same way, and duplicating null gives null.
TEST(StringDupTest, DupCopiesAndFreeClears) {
  const char* copy = quen_string_dup("name");
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("name", copy);
  quen_string_free(&copy);
  EXPECT_EQ(nullptr, copy);
  quen_string_free(&copy);
  quen_string_free(nullptr);

  const char* other = quen_string_dup("x");
  sfree(&other);
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(nullptr, quen_string_dup(nullptr));
}

TEST(SafeStrcpyTest, CopiesWhatFitsAndReportsTheRest) {
  const std::string overflow = "Error in safe_strcpy(), src overflow. String was: ->abcd<-\n";
  // A source that does not fit returns 0 yet stores its first size-1 characters, so "abcd" into 4
  // bytes gives "abc"; a size of 0 or below is reported as too short, and a null source leaves an
  // empty string.
  struct Case {
    bool null_dst;
    const char* src;
    int size;
    int result;
    const char* copied;  // null: the destination is not looked at
    std::string log;
  } cases[] = {
      {false, "abc", 4, 1, "abc", ""},
      {false, "", 1, 1, "", ""},
      {false, "abcd", 4, 0, "abc", overflow},
      {false, "abc", 1, 0, "", "Error in safe_strcpy(), src overflow. String was: ->abc<-\n"},
      {false, "abc", 0, 0, nullptr, "Error in safe_strcpy(), dest too short.\n"},
      {false, "abc", -3, 0, nullptr, "Error in safe_strcpy(), dest too short.\n"},
      {false, nullptr, 4, 0, "", "Error in safe_strcpy(), NULL src.\n"},
      {true, "abc", 4, 0, nullptr, "Error in safe_strcpy(), NULL dest.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.src ? c.src : "(null)") << " size " << c.size);
    char dst[8];
    memset(dst, '#', sizeof dst);
    NotifyCapture log(3);
    EXPECT_EQ(c.result, safe_strcpy(c.null_dst ? nullptr : dst, c.src, c.size));
    if (c.copied) {
      EXPECT_STREQ(c.copied, dst);
    }
    EXPECT_EQ(c.log, log.text());
  }
}

// The report holds kMost+1 bytes however long the source is, so only the start of the 7000 's'
// appears.
TEST(SafeStrcpyTest, TheOverflowReportOfALongSourceIsCut) {
  std::string src(7000, 's');
  char dst[4];
  NotifyCapture log(3);
  EXPECT_EQ(0, safe_strcpy(dst, src.c_str(), sizeof dst));
  std::string report = log.text();
  EXPECT_EQ(static_cast<size_t>(kMost) + 1, report.size());
  EXPECT_EQ(0u, report.find("Error in safe_strcpy(), src overflow. String was: ->sss"));
}

TEST(IsIntTest, AcceptsTextThatStartsLikeAnIntWithinRange) {
  // Only the start must read as an int: "12abc" gives 12 and a lone "+" gives 0, while a lone "-",
  // a leading space or a value past the int range is refused and leaves value untouched.
  struct Case {
    const char* in;
    int result;
    int value;  // stays 77 when refused
  } cases[] = {
      {"-5", 1, -5},
      {"42", 1, 42},
      {"12abc", 1, 12},
      {"0", 1, 0},
      {"+", 1, 0},
      {"+x", 1, 0},
      {"+17", 1, 17},
      {"-x", 0, 77},
      {"-", 0, 77},
      {"", 0, 77},
      {" 5", 0, 77},
      {"x5", 0, 77},
      {"2147483647", 1, INT_MAX},
      {"-2147483648", 1, INT_MIN},
      {"0002147483647", 1, INT_MAX},
      {"2147483648", 0, 77},
      {"-2147483649", 0, 77},
      {"+2147483648", 0, 77},
      {"99999999999999999999999", 0, 77},
      {"9999999999x", 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    int value = 77;
    EXPECT_EQ(c.result, is_int(c.in, &value));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.result, is_int(c.in, nullptr));
  }
  EXPECT_EQ(0, is_int(nullptr, nullptr));
}

TEST(CheckedAtoiTest, ReadsLikeAtoiButRefusesOutOfRange) {
  // Leading whitespace is skipped and text without digits reads as 0 with result 1; only a value
  // outside the int range, such as 2147483648, returns 0 and keeps value at 77.
  struct Case {
    const char* in;
    int result;
    int value;
  } cases[] = {
      {"  42", 1, 42},   {" \t\n\v\f\r-17x", 1, -17}, {"abc", 1, 0},
      {"", 1, 0},        {"+-3", 1, 0},               {"- 3", 1, 0},
      {"-0", 1, 0},      {"2147483647", 1, INT_MAX},  {"-2147483648", 1, INT_MIN},
      {"2147483648", 0, 77},                          {"  -2147483649", 0, 77},
      {"18446744073709551616", 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    int value = 77;
    EXPECT_EQ(c.result, quen_checked_atoi(c.in, &value));
    EXPECT_EQ(c.value, value);
  }
}

// Offset of the result within the input, or -1 for null.
template <class F>
int offset_of(F f, const char* s) {
  const char* r = f(s);
  return r ? static_cast<int>(r - s) : -1;
}

TEST(WordSteppingTest, NextArgFindsTheSecondWord) {
  // Space, tab and newline separate words but carriage return does not, so "a\rb c" gives 4; with
  // no second word the result is null.
  struct Case {
    const char* in;
    int offset;
  } cases[] = {
      {"  get  /index.html  ", 7}, {"word", -1},   {"word   ", -1}, {"", -1},
      {"   ", -1},                 {"a\tb", 2},    {"a\nb", 2},     {"a\rb c", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.offset, offset_of(next_arg, c.in));
  }
}

TEST(WordSteppingTest, NextArgEolStaysOnTheFirstLineAndSplitsAtSpacesOnly) {
  // Only spaces separate words and a newline before the second word gives null, so "a\tb c"
  // reaches the c at 4.
  struct Case {
    const char* in;
    int offset;
  } cases[] = {
      {"a b\nc", 2}, {"a\nb", -1}, {"a\tb c", 4}, {"  a   b", 6},
      {"a   \nb", -1}, {"\na b", -1}, {"", -1},    {"one", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.offset, offset_of(next_arg_eol, c.in));
  }
}

TEST(WordSteppingTest, LastArgFindsTheLastWordWithWhatFollows) {
  // The result starts the last word and keeps any blanks after it; text with no word gives offset
  // 0.
  struct Case {
    const char* in;
    int offset;
  } cases[] = {
      {"one two three ", 8}, {"  one", 0}, {"one", 0},      {"", 0},
      {"   ", 0},            {"a\tb\nc", 4}, {"a b  \n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.offset, offset_of(last_arg, c.in));
  }
}

TEST(WordSteppingTest, NullTextIsReported) {
  struct Case {
    const char* (*f)(const char*);
    const char* log;
  } cases[] = {
      {next_arg, "Error in next_arg(), NULL pointer passed in.\n"},
      {next_arg_eol, "Error in next_arg_eol(), NULL pointer passed in.\n"},
      {last_arg, "Error in last_arg(), NULL pointer passed in.\n"},
  };
  for (const Case& c : cases) {
    NotifyCapture log(3);
    EXPECT_EQ(nullptr, c.f(nullptr));
    EXPECT_EQ(c.log, log.text());
  }
}

TEST(WildcardTest, StarMatchesAnyRun) {
  // Star matches any run, even an empty one, and case counts; without a trailing star the pattern
  // must reach the end, so "*.txt" fails on "a.txt.bak".
  struct Case {
    const char* text;
    const char* pattern;
    int result;
  } cases[] = {
      {"readme.txt", "*.txt", 1}, {"abc", "a*c", 1},     {"abc", "a*b", 0},
      {"abc", "*", 1},            {"", "*", 1},          {"ABC", "abc", 0},
      {"abab", "*ab", 1},         {"abc", "abc", 1},     {"abc", "ab", 0},
      {"ab", "abc", 0},           {"", "", 1},           {"a", "", 0},
      {"", "a*", 0},              {"abc", "***", 1},     {"abc", "a**c", 1},
      {"abcbd", "a*b*d", 1},      {"abcbd", "a*b*e", 0}, {"aXbXc", "*X*X*", 1},
      {"aXb", "*X*X*", 0},        {"mississippi", "m*iss*ppi", 1},
      {"abc", "abc*", 1},         {"abcd", "*bc", 0},    {"a.txt.bak", "*.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' vs '" << c.pattern << "'");
    EXPECT_EQ(c.result, quen_wildcard_string_match(c.text, c.pattern));
  }
  EXPECT_EQ(0, quen_wildcard_string_match(nullptr, "*"));
  EXPECT_EQ(0, quen_wildcard_string_match("a", nullptr));
}

}  // namespace
