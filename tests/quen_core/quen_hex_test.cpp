/*
 * Checks the hex helpers on every byte value and on whole texts: digits are read in either case,
 * only lowercase digits count as lowercase hex, and encoding writes two lowercase digits per byte
 * followed by a NUL.
 */
#include "quen_core/quen_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexTest, DigitsReadInEitherCaseAndNothingElse) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (int c = 0; c < 256; ++c) {
    const size_t at = digits.find(static_cast<char>(c));
    // Positions 16 and up hold the uppercase letters, six places after their lowercase twins, so
    // 'B' at position 17 has the value 17 - 6 = 11.
    const int expected = at == std::string::npos || c == 0 ? -1 : static_cast<int>(at < 16 ? at : at - 6);
    EXPECT_EQ(expected, quen_hex_digit_value(c)) << c;
    EXPECT_EQ(expected >= 0 && !(c >= 'A' && c <= 'F'), quen_is_lower_hex_digit(c) == 1) << c;
  }
}

TEST(HexTest, TextsAreEncodedInLowerCaseAndCheckedWhole) {
  const unsigned char bytes[] = {0x00, 0x9f, 0xa0, 0xff};
  char text[9];
  quen_hex_encode(bytes, sizeof bytes, text);
  EXPECT_STREQ("009fa0ff", text);
  EXPECT_EQ(1, quen_is_lower_hex_text(text, 8));
  // An empty text counts as lowercase hex, while a single uppercase letter or a space anywhere
  // rejects the whole text.
  EXPECT_EQ(1, quen_is_lower_hex_text("", 0));
  EXPECT_EQ(0, quen_is_lower_hex_text("009fA0ff", 8));
  EXPECT_EQ(0, quen_is_lower_hex_text("009f a0f", 8));
}

}  // namespace
