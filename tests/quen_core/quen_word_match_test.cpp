/*
 * Tests the word-matching helpers with tables of inputs: first-word comparison, abbreviation
 * length, dashed switch prefixes, lookups in blank-separated word lists, finding and cutting
 * options in a text, flag extraction, dropping unwanted words and a toggling keyword list. Each
 * table row's inputs are streamed into the failure message, so a failing row can be found.
 * Predicates return 1 or 0, while is_abbrev returns a length.
 */
#include "quen_core/quen_word_match.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/notify_capture.h"

namespace {

struct PairCase {
  const char* a;
  const char* b;
  int expected;
};

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST(WordcmpTest, ComparesFirstWordsIgnoringCase) {
  // Only first words are compared, ignoring letter case: 'a\tb' and 'A\nc' match as 'a' and 'A',
  // and ' x' with ' y' match as two empty words. A prefix or a null side gives 0, and '[' with '{'
  // or the two high bytes do not match.
  const PairCase cases[] = {
      {"North", "north road", 1}, {"nor", "north", 0},     {"north", "nor", 0},
      {"a\tb", "A\nc", 1},        {" x", " y", 1},         {"", "", 1},
      {"", "a", 0},               {"\xe9", "\xc9", 0},     {"[", "{", 0},
      {nullptr, "a", 0},          {"a", nullptr, 0},       {"a\rb", "a\rb", 1},
  };
  for (const PairCase& c : cases) EXPECT_EQ(c.expected, wordcmp(c.a, c.b)) << c.a << "|" << c.b;
}

TEST(WordcmpTest, WordsOf400CharactersNeverMatch) {
  // 399 characters is the longest word that can match; at 400 a word does not even equal itself.
  std::string w399 = repeat('q', 399);
  std::string w400 = repeat('q', 400);
  EXPECT_EQ(1, wordcmp(w399.c_str(), w399.c_str()));
  EXPECT_EQ(0, wordcmp(w400.c_str(), w400.c_str()));
}

// The result is the length of a's first word when it is a case-insensitive prefix of b, else 0:
// 'nor th' gives 3, while 'norx', an empty a or a longer a give 0.
TEST(IsAbbrevTest, ReturnsLengthOfAbbreviation) {
  struct Case {
    const char* a;
    const char* b;
    int min;  // -1: the two-argument form
    int expected;
  } cases[] = {
      {"n", "north", -1, 1},      {"NOR", "north", -1, 3},  {"norx", "north", -1, 0},
      {"north", "north", -1, 5},  {"nor th", "north", -1, 3}, {"north", "no", -1, 0},
      {"", "", -1, 0},            {"", "north", -1, 0},     {" ", " x", -1, 1},
      {nullptr, "x", -1, 0},      {"x", nullptr, -1, 0},
      {"no", "north", 3, 0},      {"no", "no", 3, 2},       {"no", "no road", 3, 2},
      {"no", "north", 0, 2},      {"no", "north", -5, 2},   {"nor", "north", 3, 3},
  };
  for (const auto& c : cases) {
    // Any negative min, -5 included, takes the two-argument overload. With a min, a whole word
    // shorter than it still counts ('no' against 'no road' gives 2), but a shorter prefix of a
    // longer word gives 0.
    int got = c.min < 0 ? is_abbrev(c.a, c.b) : is_abbrev(c.a, c.b, c.min);
    EXPECT_EQ(c.expected, got) << c.a << "|" << c.b << "|" << c.min;
  }
}

TEST(IsAbbrevTest, WordsLongerThan399CharactersAreNoAbbreviation) {
  std::string target = repeat('q', 500);
  // One character past 399 gives 0 instead of a cut match.
  EXPECT_EQ(399, is_abbrev(repeat('q', 399).c_str(), target.c_str()));
  EXPECT_EQ(0, is_abbrev(repeat('q', 400).c_str(), target.c_str()));
}

TEST(SwitchAbbrevTest, MatchesDashesAndPrefix) {
  // Against a bare name, a must be one dash plus a non-empty prefix of the name. Against a dashed
  // name the dash counts must agree, and an all-dash a matches only the same dashes. Case matters
  // here, and only a's first word is used.
  const PairCase cases[] = {
      {"--verb", "--verbose", 1}, {"-verb", "--verbose", 0},     {"-v", "v", 1},
      {"--", "--", 1},            {"-", "-", 1},                 {"-", "v", 0},
      {"-", "-v", 0},             {"--verbosely", "--verbose", 0}, {"--verbose", "--verbose", 1},
      {"-verbose", "v", 0},       {"-verbose", "verbose", 1},    {"--v", "v", 0},
      {"v", "v", 0},              {"-V", "v", 0},                {"-v extra", "verbose", 1},
      {"--verb x", "--verbose", 1}, {"---v", "--v", 0},          {nullptr, "v", 0},
  };
  for (const PairCase& c : cases) EXPECT_EQ(c.expected, switch_abbrev(c.a, c.b)) << c.a << "|" << c.b;
}

TEST(WordListTest, MembershipAndAbbreviation) {
  EXPECT_EQ(1, multiword_wordcmp("--HELP", "-h --help"));
  EXPECT_EQ(0, multiword_wordcmp("-x", "-h --help"));
  EXPECT_EQ(0, multiword_wordcmp("-h", " -h --help"));  // leading blanks hide the first word
  EXPECT_EQ(1, multiword_wordcmp("--help", " -h --help "));
  EXPECT_EQ(1, multiword_insultcmp("b", "a\tb\nc"));
  // insultcmp and insult_abbrev take the list first, the reverse of the multiword_ functions.
  EXPECT_EQ(1, insultcmp("a b c", "C"));
  EXPECT_EQ(0, multiword_wordcmp(nullptr, "a"));
  EXPECT_EQ(0, multiword_wordcmp("a", nullptr));

  EXPECT_EQ(1, insult_abbrev("apple banana", "ban"));
  EXPECT_EQ(0, insult_abbrev("apple banana", "bx"));
  EXPECT_EQ(1, multiword_is_abbrev("ba", "apple banana", 2));
  EXPECT_EQ(0, multiword_is_abbrev("b", "apple banana", 2));
  EXPECT_EQ(1, multiword_is_abbrev("ap", "ap banana", 3));  // a whole word is always accepted

  // Every word of the second argument must abbreviate some list word, in any order; having nothing
  // to find gives 1, even with a null list.
  EXPECT_EQ(1, allword_abbrev("apple banana cherry", "ch ap"));
  EXPECT_EQ(0, allword_abbrev("apple banana", "ap x"));
  EXPECT_EQ(1, allword_abbrev(nullptr, nullptr));
  EXPECT_EQ(1, allword_abbrev("apple", nullptr));
  EXPECT_EQ(0, allword_abbrev(nullptr, "a"));

  EXPECT_EQ(1, allword_required_insultcmp("apple banana", "banana apple"));
  EXPECT_EQ(0, allword_required_insultcmp("apple banana", "banana app"));
  EXPECT_EQ(0, allword_required_insultcmp(nullptr, "a"));
  EXPECT_EQ(0, allword_required_insultcmp("a", nullptr));
}

// With flags 0 the option must match whole, ignoring case, with leading text allowed ('x-force').
// Flags 8 also accept an abbreviation, but not an extended word ('-fx', '-forcefully').
TEST(CheckStringOptionTest, NamesOptionByFlags) {
  struct Case {
    const char* text;
    const char* option;
    int flags;
    int expected;
  } cases[] = {
      {"--force", "-force", 0, 1},  {"x-force", "-force", 0, 1}, {"-force now", "-force", 0, 1},
      {"-f", "-force", 0, 0},       {"-f", "-force", 8, 1},     {"-FO", "-force", 8, 1},
      {"-fx", "-force", 8, 0},      {"f", "-force", 8, 0},      {"-", "-force", 8, 0},
      {"-", "-", 8, 1},             {"-forcefully", "-force", 8, 0},
      {"for", "force", 8, 1},       {"for", "force", 0, 0},     {"FORCE", "force", 0, 1},
      {"", "-force", 0, 0},         {nullptr, "x", 0, 0},       {"x", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, check_string_option(c.text, c.option, c.flags)) << c.text << "|" << c.option;
  }
}

// Flags 1 find the option only at the start and 2 only at the end, leaving an empty result on a
// miss. Flags 4 collapse blank runs up to the option and copy the text even on a miss, and 12 find
// '-fo' anywhere.
TEST(ExtractStringOptionTest, CutsOptionOutOfText) {
  struct Case {
    const char* text;
    const char* option;
    int flags;
    int found;
    const char* result;
  } cases[] = {
      {"get sword -force", "-force", 12, 1, "get sword"},
      {"get   sword -fo now", "-force", 12, 1, "get sword now"},
      {"-force get sword", "-force", 12, 1, "get sword"},
      {"-force   get  sword", "-force", 1, 1, "get  sword"},
      {"-force", "-force", 12, 1, ""},
      {"get sword \t -force", "-force", 2, 1, "get sword"},
      {"get sword\n-force", "-force", 2, 1, "get sword\n"},
      {"get -force sword", "-force", 2, 0, ""},
      {"get -force sword", "-force", 1, 0, ""},
      {"a   b -force  c   d", "-force", 4, 1, "a b c   d"},
      {"a   b c", "-force", 4, 0, "a b c"},
      {"get sword", nullptr, 4, 0, ""},
  };
  for (const auto& c : cases) {
    Buffer result;
    // Priming with 'stale' proves the result is replaced, not appended.
    result.append("stale");
    EXPECT_EQ(c.found, extract_string_option(c.text, result, c.option, c.flags)) << c.text;
    EXPECT_STREQ(c.result, result.text) << c.text;
    EXPECT_EQ(static_cast<int>(strlen(result.text)), result.length) << c.text;
  }
}

TEST(ExtractStringOptionTest, LastWordBeyondBufferDoesNotOverrun) {
  // A long last word is cut to 5999 characters.
  std::string text = repeat('a', 7000) + " -force";
  Buffer result;
  EXPECT_EQ(1, extract_string_option(text.c_str(), result, "-force", 2));
  EXPECT_EQ(std::string(5999, 'a'), result.text);
}

// 'force', '-f' and '--force' are all recognised. With no flag the caller's own pointer comes
// back, so '=text' rows compare pointers. A flag that was the whole text gives null for '-force'
// but an empty string for 'force'.
TEST(ExtractFlagTest, ReturnsTextWithoutFlag) {
  struct Case {
    const char* text;
    bool force;  // extract_force_flag, else extract_string_flag for "-quiet"
    const char* expected;  // "=text": the text itself; null: null
    int found;
  } cases[] = {
      {"drop all force", true, "drop all", 1},
      {"drop all", true, "=text", 0},
      {"drop -f all", true, "drop all", 1},
      {"--force drop", true, "drop", 1},
      {"force", true, "", 1},
      {"-force", true, nullptr, 1},
      {"", true, nullptr, 0},
      {nullptr, true, nullptr, 0},
      {"look -q", false, "look", 1},
      {"-QUIET", false, nullptr, 1},
      {"look", false, "=text", 0},
      {"", false, nullptr, 0},
  };
  for (const auto& c : cases) {
    Buffer result;
    // Starting at 7 proves found is written on every path.
    int found = 7;
    const char* got = c.force ? extract_force_flag(c.text, result, &found)
                              : extract_string_flag(c.text, result, "-quiet", &found);
    EXPECT_EQ(c.found, found) << (c.text ? c.text : "(null)");
    if (!c.expected) {
      EXPECT_EQ(nullptr, got);
    } else if (strcmp(c.expected, "=text") == 0) {
      EXPECT_EQ(c.text, got);
    } else {
      ASSERT_NE(nullptr, got) << c.text;
      EXPECT_STREQ(c.expected, got);
    }
  }
  Buffer result;
  EXPECT_STREQ("x", extract_force_flag("x -f", result, nullptr));  // found may be null
}

// A null unwanted list copies the text, and a null text appends '(null)'.
TEST(RemoveStringChaffTest, RemovesEveryUnwantedWord) {
  struct Case {
    const char* text;
    const char* unwanted;
    const char* expected;
  } cases[] = {
      {"the big the dog", "the", "big dog"},
      {"a the an dog a", "a an the", "dog"},
      {"the", "the", ""},
      {"keep", nullptr, "keep"},
      {"", "", ""},
      {"  ", " x", ""},
      {nullptr, "x", "(null)"},
  };
  for (const auto& c : cases) {
    Buffer result;
    remove_string_chaff(c.text, result, c.unwanted);
    EXPECT_STREQ(c.expected, result.text) << (c.text ? c.text : "(null)");
  }
  Buffer result;
  result.append("say ");
  remove_string_chaff("hi", result, nullptr);
  EXPECT_STREQ("say hi", result.text);  // appended, not replaced
}

// Each call toggles the first word of its argument: new keywords go in front, existing ones are
// removed ignoring case, 'null' deletes the list, and an emptied list becomes null again.
TEST(KeywordLineTest, AddsRemovesAndDeletes) {
  const char* list = nullptr;
  struct Step {
    const char* keyword;
    const char* message;
    const char* list;
  } steps[] = {
      {"Orc", "Keyword added.", "Orc"},
      {"elf here", "Keyword added.", "elf Orc"},
      {"troll", "Keyword added.", "troll elf Orc"},
      {"ORC", "Keyword removed.", "troll elf"},
      {"TROLL", "Keyword removed.", "elf"},
      {"null", "List deleted.", nullptr},
      {"NULL", "List is already empty.", nullptr},
      {"elf", "Keyword added.", "elf"},
      {"elf", "Keyword removed.", nullptr},
  };
  for (const Step& s : steps) {
    EXPECT_STREQ(s.message, add_remove_keyword_line(s.keyword, &list)) << s.keyword;
    if (s.list) {
      EXPECT_STREQ(s.list, list) << s.keyword;
    } else {
      EXPECT_EQ(nullptr, list) << s.keyword;
    }
  }
  quen_string_free(&list);
}

TEST(KeywordLineTest, NullArgumentsAreReported) {
  quen_test::NotifyCapture log(1);
  const char* list = nullptr;
  // Both null arguments log the same 'null dest' error.
  EXPECT_EQ(nullptr, add_remove_keyword_line(nullptr, &list));
  EXPECT_EQ(nullptr, add_remove_keyword_line("x", nullptr));
  EXPECT_EQ("Error in add_remove_keyword_line(), null dest?\n"
            "Error in add_remove_keyword_line(), null dest?\n",
            log.text());
}

}  // namespace
