/*
 * Tests the line-based number readers and the array row format. fget_block and fget_dblock read
 * numbers from one line into a fixed block and zero the slots left over, and fget_tag reads a '#'
 * tag before them. file_array_write writes an array as tagged rows of ten, and file_array_read
 * puts one such row back at the offset its row number gives.
 */
#include "quen_core/quen_number_array.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_line_reader.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stream_file.h"

namespace {

using TempFile = quen_test::StreamFile;

TEST(FgetBlockTest, ReadsNumbersOfOneLine) {
  // As the cases show, a read stops at the line end, at a non-number (left in the stream) or after
  // twelve values (the rest of the line is dropped). A number outside the int range also ends it,
  // and an end of file without a line end reports an error.
  struct Case {
    std::string input;
    std::vector<int> values;
    const char* rest;
    bool eof_error;
  } cases[] = {
      {" 1 2 3\nnext", {1, 2, 3}, "next", false},
      {"1 -2 +3\r\nnext", {1, -2, 3}, "\nnext", false},
      {"\nnext", {}, "next", false},
      {"1 2 x 3\n", {1, 2}, "x 3\n", false},
      {"1 2 \n3\n", {1, 2, 3}, "", false},  // a blank before the line end lets the next line in
      {"1 2", {1, 2}, "", true},
      {"", {}, "", true},
      {"1 2147483647 -2147483648 2147483648 9\n", {1, 2147483647, -2147483647 - 1}, " 9\n", false},
      {"5 99999999999999999999999 6\n", {5}, "999 6\n", false},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\nnext", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "next", false},
      {"7 - 8\n", {7}, " 8\n", false},
  };
  for (const Case& c : cases) {
    quen_test::NotifyCapture log(1);
    TempFile in(c.input);
    fblock block;
    // Prefilled with 55 so the comparison proves that every unused slot is set to 0.
    for (int& v : block) v = 55;
    EXPECT_EQ(static_cast<int>(c.values.size()), fget_block(in.file, &block)) << c.input;
    std::vector<int> expected = c.values;
    expected.resize(QUEN_NUMBER_BLOCK_SIZE, 0);
    EXPECT_EQ(expected, std::vector<int>(block, block + QUEN_NUMBER_BLOCK_SIZE)) << c.input;
    EXPECT_EQ(c.rest, in.rest()) << c.input;
    EXPECT_EQ(c.eof_error ? "Error in fget_block(), EOF encountered.\n" : "", log.text()) << c.input;
  }
}

TEST(FgetBlockTest, TagThenNumbers) {
  TempFile in("  #E 1 2 3\n#S x\n");
  char tag[10];
  // Leading blanks are skipped and the tag is stored without its '#'.
  EXPECT_EQ(2, fget_tag(in.file, tag, sizeof tag));
  EXPECT_STREQ("E", tag);
  fblock block;
  EXPECT_EQ(3, fget_block(in.file, &block));
  EXPECT_EQ(3, block[2]);
  EXPECT_EQ(0, block[3]);
  EXPECT_EQ("#S x\n", in.rest());
}

TEST(FgetDblockTest, ReadsDoubles) {
  quen_test::NotifyCapture log(1);
  TempFile in("1.5 -2e3 7\nnext 1");
  dblock block;
  EXPECT_EQ(3, fget_dblock(in.file, &block));
  EXPECT_DOUBLE_EQ(1.5, block[0]);
  EXPECT_DOUBLE_EQ(-2000, block[1]);
  EXPECT_DOUBLE_EQ(7, block[2]);
  EXPECT_DOUBLE_EQ(0, block[11]);
  EXPECT_EQ(0, fget_dblock(in.file, &block));  // "next" is no number
  char word[10];
  fget_tag(in.file, word, sizeof word);
  // The end of file reached here is what logs the single error; stopping at "next" logged nothing.
  EXPECT_EQ(0, fget_dblock(in.file, &block));
  EXPECT_EQ("Error in fget_dblock(), EOF encountered.\n", log.text());
}

TEST(FileArrayTest, WritesTenValuesToALine) {
  struct Case {
    int count;
    const char* text;
  } cases[] = {
      {12, "Arr0 0 1 2 3 4 5 6 7 8 9\nArr1 10 11\n\n"},
      {10, "Arr0 0 1 2 3 4 5 6 7 8 9\n\n"},
      {1, "Arr0 0\n\n"},
      {0, "\n"},
      {-4, "\n"},
  };
  int values[12];
  for (int i = 0; i < 12; ++i) values[i] = i;
  for (const Case& c : cases) {
    TempFile out;
    EXPECT_EQ('\n', file_array_write(out.file, "Arr", values, c.count));
    EXPECT_EQ(c.text, out.contents()) << c.count;
  }
  // Chars are written as signed values, so 200 appears as -56; a null file gives EOF.
  const char chars[] = {static_cast<char>(200), -1, 127};
  TempFile out;
  file_array_write(out.file, "C", chars, 3);
  EXPECT_EQ("C0 -56 -1 127\n\n", out.contents());
  EXPECT_EQ(EOF, file_array_write(nullptr, "C", chars, 3));
}

TEST(FileArrayTest, ReadsRowsBack) {
  int written[12];
  for (int i = 0; i < 12; ++i) written[i] = 100 + i;
  TempFile file;
  file_array_write(file.file, "Arr", written, 12);
  rewind(file.file);

  int read[12] = {0};
  // The caller reads each row's tag ("Arr1") and passes the row number.
  char tag[20];
  int rows = 0;
  while (fscanf(file.file, "%19s", tag) == 1) {
    // Each tag is the header followed by the row number, so tag + 3 is the row's digits.
    ASSERT_EQ(1, file_header_cmp(tag, "Arr"));
    EXPECT_EQ(1, file_array_read(file.file, tag + 3, read, 12));
    ++rows;
  }
  EXPECT_EQ(2, rows);
  EXPECT_EQ(std::vector<int>(written, written + 12), std::vector<int>(read, read + 12));
}

TEST(FileArrayTest, RowsOutsideTheArrayAreRefused) {
  // Row r fills indices from 10r on: row 1 with 12 slots puts 7 and 8 at indices 10 and 11. A row
  // whose start lies beyond the array, or that is negative, overflowing or null, is refused, yet
  // its line is consumed either way.
  struct Case {
    const char* row;
    int count;
    int result;
    std::vector<int> values;
  } cases[] = {
      {"1", 12, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8}},
      {"0", 3, 1, {7, 8, 9}},
      {"2", 12, 0, {}},
      {"-1", 12, 0, {}},
      {"abc", 2, 1, {7, 8}},  // no digits: row 0, as atoi reads it
      {"4294967296", 12, 0, {}},
      {"214748365", 12, 0, {}},  // row * 10 beyond the int range
      {nullptr, 12, 0, {}},
  };
  for (const Case& c : cases) {
    TempFile in(" 7 8 9 10 11 12 13 14 15 16 17\nnext");
    std::vector<int> values(static_cast<size_t>(c.count), 0);
    EXPECT_EQ(c.result, file_array_read(in.file, c.row, values.data(), c.count)) << (c.row ? c.row : "(null)");
    EXPECT_EQ("next", in.rest()) << "the row line is read either way";
    std::vector<int> expected = c.values;
    expected.resize(static_cast<size_t>(c.count), 0);
    EXPECT_EQ(expected, values) << (c.row ? c.row : "(null)");
  }
  TempFile in(" 200 -1 300\n");
  char chars[3] = {0};
  // Values are stored into chars by their low byte, as 300 becoming 44 shows.
  EXPECT_EQ(1, file_array_read(in.file, "0", chars, 3));
  EXPECT_EQ(static_cast<char>(200), chars[0]);
  EXPECT_EQ(-1, chars[1]);
  EXPECT_EQ(44, chars[2]);  // 300 & 255
}

}  // namespace
