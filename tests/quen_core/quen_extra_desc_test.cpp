/*
 * Tests the extra_desc record list: pool records handed back cleared, deep copying and freeing of
 * lists, and the tagged text written by save_extra_list and read by fget_extra_list. It also
 * covers the reading of user-entered titled strings. Helpers build lists from plain Rec values and
 * turn both lists and Recs into one-line descriptions, so expected and actual contents compare as
 * string vectors, with null texts kept distinct from empty ones.
 */
#include "quen_core/quen_extra_desc.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stream_file.h"

namespace {

// A record as plain values, for comparing lists.
struct Rec {
  // n1 to n3 fill number1 to number3, and s, l and a fill s_text, l_text and a_text; null texts
  // are allowed.
  int n1, n2, n3;
  const char* s;
  const char* l;
  const char* a;
};

// Quotes present text, so an empty string stays distinct from null.
std::string text_or_null(const char* text) { return text ? "'" + std::string(text) + "'" : "null"; }

std::string describe(const Rec& r) {
  return std::to_string(r.n1) + " " + std::to_string(r.n2) + " " + std::to_string(r.n3) + " S" + text_or_null(r.s) +
         " L" + text_or_null(r.l) + " A" + text_or_null(r.a);
}

// Follows next pointers from the head; a null head gives an empty vector.
std::vector<std::string> describe_list(const extra_desc* list) {
  std::vector<std::string> out;
  for (; list; list = list->next) {
    out.push_back(describe({list->number1, list->number2, list->number3, list->s_text, list->l_text, list->a_text}));
  }
  return out;
}

std::vector<std::string> describe_recs(const std::vector<Rec>& recs) {
  std::vector<std::string> out;
  for (const Rec& r : recs) out.push_back(describe(r));
  return out;
}

// Each text is duplicated with quen_string_dup so the list holds its own copies, and records are
// added at the tail, keeping the input order.
extra_desc* make_list(const std::vector<Rec>& recs) {
  extra_desc* list = nullptr;
  for (const Rec& r : recs) {
    extra_desc* record = get_extra_struct();
    record->number1 = r.n1;
    record->number2 = r.n2;
    record->number3 = r.n3;
    record->s_text = quen_string_dup(r.s);
    record->l_text = quen_string_dup(r.l);
    record->a_text = quen_string_dup(r.a);
    add_extra_desc_to_list_tail(&list, record);
  }
  return list;
}

using TempFile = quen_test::StreamFile;

// A record freed back to the pool is the next one handed out, with its numbers, texts and next
// link reset; freeing null is accepted.
TEST(ExtraDescTest, PoolRecordsStartEmpty) {
  extra_desc* record = get_extra_struct();
  record->number1 = 5;
  record->s_text = quen_string_dup("x");
  free_extra_struct(record);
  free_extra_struct(nullptr);
  extra_desc* again = get_extra_struct();
  EXPECT_EQ(record, again) << "the freed record is handed out first";
  EXPECT_EQ(0, again->number1);
  EXPECT_EQ(nullptr, again->s_text);
  EXPECT_EQ(nullptr, again->next);
  free_extra_struct(again);
}

// copy_string_list replaces the destination's old records with copies, returns the destination
// head and duplicates the texts, so freeing the source leaves the copy intact. Copying null
// returns null, and null arguments to the free and add calls are accepted.
TEST(ExtraDescTest, CopyAndFreeLists) {
  std::vector<Rec> recs = {{1, 2, 3, "s", nullptr, "a"}, {0, 0, 0, nullptr, "l", nullptr}};
  extra_desc* source = make_list(recs);
  extra_desc* copy = make_list({{9, 9, 9, "old", "old", "old"}});
  EXPECT_EQ(copy_string_list(&copy, source), copy);
  EXPECT_EQ(describe_recs(recs), describe_list(copy));
  EXPECT_NE(source->s_text, copy->s_text);
  free_string_list(&source);
  EXPECT_EQ(nullptr, source);
  EXPECT_EQ(describe_recs(recs), describe_list(copy));
  EXPECT_EQ(nullptr, copy_string_list(&copy, nullptr));
  free_string_list(nullptr);
  add_extra_desc_to_list_tail(nullptr, nullptr);
}

// #E with the numbers is written when any number is nonzero or when the record has no text,
// followed by #A, #S, then #L, which ends with ';' and may span lines. Empty texts are still
// written. A text is cut where its field would end early: s and a at a line break or carriage
// return, l at its first ';'.
TEST(ExtraDescTest, SaveFormat) {
  struct Case {
    std::vector<Rec> recs;
    const char* text;
  } cases[] = {
      {{}, "#end\n"},
      {{{0, 0, 0, nullptr, nullptr, nullptr}}, "#E 0 0 0\n#end\n"},
      {{{0, 0, 0, "a file", nullptr, nullptr}}, "#S a file\n#end\n"},
      {{{-1, 0, 7, "s", "l\nl", "a"}}, "#E -1 0 7\n#A a\n#S s\n#L l\nl;\n#end\n"},
      {{{0, 0, 0, "", "", ""}}, "#A \n#S \n#L ;\n#end\n"},
      // Texts are cut where their field would end early.
      {{{0, 0, 0, "s\n#E 6 6 6", "l;#S x", "a\rb"}}, "#A a\n#S s\n#L l;\n#end\n"},
  };
  for (const Case& c : cases) {
    extra_desc* list = make_list(c.recs);
    TempFile out;
    save_extra_list(out.file, list);
    EXPECT_EQ(c.text, out.contents());
    extra_desc* back = nullptr;
    // The saved text must read back as one record per saved record, zero for an empty list.
    EXPECT_EQ(static_cast<int>(c.recs.size()), fget_extra_list(out.file, &back)) << c.text;
    free_string_list(&back);
    free_string_list(&list);
  }
}

// Leading and trailing spaces, a lone tab and multi-line text come back unchanged, the stale
// record in back is replaced, and the line after #end is left for the next read.
TEST(ExtraDescTest, SavedListReadsBack) {
  std::vector<Rec> recs = {
      {1, 2, 3, "first", "long\ntext over lines", "about"},
      {0, 0, 0, "only s", nullptr, nullptr},
      {0, 0, 0, nullptr, nullptr, nullptr},
      {4, 0, 0, nullptr, "l only", nullptr},
      {0, 0, 0, " lead and trail ", nullptr, "\t"},
  };
  extra_desc* list = make_list(recs);
  TempFile file;
  save_extra_list(file.file, list);
  fputs("trailing\n", file.file);
  rewind(file.file);
  extra_desc* back = make_list({{1, 1, 1, "stale", nullptr, nullptr}});
  EXPECT_EQ(5, fget_extra_list(file.file, &back));
  EXPECT_EQ(describe_recs(recs), describe_list(back));
  char rest[20];
  EXPECT_EQ(9, fget_line(file.file, rest, sizeof rest)) << "reading stops after #end";
  free_string_list(&back);
  free_string_list(&list);
}

// A new record begins when a tag comes no later, in the order E, A, S, L, than one already read
// into the current record: "#S a" then "#A b" gives two records. #END also ends the list, and a
// final #L text without ';' is kept. An unknown tag logs an error and stops reading, keeping the
// earlier records. Empty input or input without tags gives zero records.
TEST(ExtraDescTest, ReadsTagsInOrderIntoRecords) {
  struct Case {
    std::string input;
    std::vector<Rec> recs;
    const char* log;
  } cases[] = {
      {"#E 1 2 3\n#S a\n#A b\n#end\n", {{1, 2, 3, "a", nullptr, nullptr}, {0, 0, 0, nullptr, nullptr, "b"}}, ""},
      {"#A a\n#A b\n#L c;\n#S d\n#END", {{0, 0, 0, nullptr, nullptr, "a"}, {0, 0, 0, nullptr, "c", "b"},
                                         {0, 0, 0, "d", nullptr, nullptr}}, ""},
      {"#E 1 2 3\n#E 4 5 6\n#L x", {{1, 2, 3, nullptr, nullptr, nullptr}, {4, 5, 6, nullptr, "x", nullptr}}, ""},
      {"#S a\n#X 1\n#S b\n", {{0, 0, 0, "a", nullptr, nullptr}}, "Error in fget_extra_list(), invalid tag 'X' found.\n"},
      {"#Sabc x\n", {{0, 0, 0, "x", nullptr, nullptr}}, ""},  // only the first character counts
      {"", {}, ""},
      {"no tags at all\n", {}, ""},
  };
  for (const Case& c : cases) {
    quen_test::NotifyCapture log(1);
    TempFile in(c.input);
    extra_desc* list = nullptr;
    EXPECT_EQ(static_cast<int>(c.recs.size()), fget_extra_list(in.file, &list)) << c.input;
    EXPECT_EQ(describe_recs(c.recs), describe_list(list)) << c.input;
    EXPECT_EQ(c.log, log.text()) << c.input;
    free_string_list(&list);
  }
}

// Texts over the 16383 characters kept are cut with a warning from the line or long-text reader.
// Reading then resumes at the next tag, so #A ok still starts a second record.
TEST(ExtraDescTest, LongTextsAreCutWithoutOverrun) {
  quen_test::NotifyCapture log(1);
  std::string big(20000, 'x');
  TempFile in("#S " + big + "\n#L " + big + ";\n#A ok\n#end\n");
  extra_desc* list = nullptr;
  EXPECT_EQ(2, fget_extra_list(in.file, &list));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(std::string(16383, 'x'), list->s_text);
  EXPECT_EQ(std::string(16383, 'x'), list->l_text);
  ASSERT_NE(nullptr, list->next);
  EXPECT_STREQ("ok", list->next->a_text);
  EXPECT_NE(std::string::npos, log.text().find("Warning in fget_line(), string overflow.  String was:\n"));
  EXPECT_NE(std::string::npos, log.text().find("Warning in fget_long(), string overflow.  String was:\n"));
  free_string_list(&list);
}

// Each '#' line gives a title as s text and the lines after it give the l text, which ends at a
// closing '~' at the end of a line; mid-line "~R" and "~~" are kept. Reading stops at #end,
// replaces the list's old records, and also accepts a last text with no closing '~'.
TEST(ExtraDescTest, ReadsUserEnteredStrings) {
  TempFile in("#First title\nHello ~Rworld~~x~\n#Second\ntwo\nlines~\n#end\n#After\nnot read~\n");
  extra_desc* list = make_list({{1, 1, 1, "stale", nullptr, nullptr}});
  EXPECT_EQ(2, fget_user_entered_string_list(in.file, &list));
  EXPECT_EQ(describe_recs({{0, 0, 0, "First title", "Hello ~Rworld~~x", nullptr},
                           {0, 0, 0, "Second", "two\nlines", nullptr}}),
            describe_list(list));
  TempFile unterminated("#Only\ntext");
  EXPECT_EQ(1, fget_user_entered_string_list(unterminated.file, &list));
  EXPECT_EQ(describe_recs({{0, 0, 0, "Only", "text", nullptr}}), describe_list(list));
  free_string_list(&list);
}

// A null stream reads zero records and, when a list is given, leaves it null; a null list pointer
// is also accepted.
TEST(ExtraDescTest, NullStreamReadsNothing) {
  extra_desc* list = make_list({{1, 1, 1, nullptr, nullptr, nullptr}});
  EXPECT_EQ(0, fget_extra_list(nullptr, &list));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(0, fget_user_entered_string_list(nullptr, &list));
  EXPECT_EQ(0, fget_extra_list(nullptr, nullptr));
}

}  // namespace
