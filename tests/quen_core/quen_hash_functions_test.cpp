/*
 * Pins both 32-bit hashes to fixed values, so any change to either function shows up, and checks
 * that the string hash ends at the first NUL while the data hash uses the given length.
 */
#include "quen_core/quen_hash_functions.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(HashFunctionsTest, KnownValues) {
  std::string long_text(300, 'x');  // its length needs two bytes
  std::string all_bytes;
  for (int i = 0; i < 512; ++i) all_bytes += static_cast<char>(i & 255);
  struct Case {
    std::string bytes;
    uint32_t string_hash;
    uint32_t data_hash;
  } cases[] = {
      {"", 0x1AAD0981u, 0xC6B3FF46u},
      {"abc", 0x4AF578A2u, 0x98E230CCu},
      {"\xff\x80", 0xF1049A6Au, 0x15077051u},  // bytes above 127 count as unsigned
      {long_text, 0xFAB3D87Cu, 0},
      {all_bytes, 0, 0xA4C99364u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    // A zero in a case means that hash is not checked: the 300-byte text is hashed only as a
    // string, and the 512 bytes, which contain NULs, only as data.
    if (c.string_hash) {
      EXPECT_EQ(c.string_hash, calc_string_uint32_hash(c.bytes.c_str()));
    }
    if (c.data_hash) {
      EXPECT_EQ(c.data_hash, calc_data_uint32_hash(c.bytes.data(), static_cast<int>(c.bytes.size())));
    }
  }
}

TEST(HashFunctionsTest, StringHashStopsAtTheNul) {
  // The literal "abc\0def" ends at its NUL for the string hash, so both calls hash "abc".
  EXPECT_EQ(calc_string_uint32_hash("abc"), calc_string_uint32_hash("abc\0def"));
  EXPECT_NE(calc_data_uint32_hash("abc", 3), calc_data_uint32_hash("abc\0def", 7));
}

}  // namespace
