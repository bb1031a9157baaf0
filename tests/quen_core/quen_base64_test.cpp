/*
 * Tests base64 encoding and decoding with fixed-size Buffer objects and raw byte arrays. It covers
 * the character table, the standard padded texts, a round trip of every byte value and truncation
 * once a Buffer fills. It also covers lenient decoding of malformed text and refusal when decoded
 * bytes would not fit an array.
 */
#include "quen_core/quen_base64.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The longest length a Buffer reaches in these cases, one less than Buffer::kSize.
const int kMost = Buffer::kSize - 1;

// Encodes into a fresh Buffer and returns its text; when result is given it receives
// base64_encode's return value.
std::string encode(const std::string& bytes, int* result = nullptr) {
  Buffer b;
  int r = base64_encode(&b, reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
  if (result) *result = r;
  return b.text;
}

// Takes the Buffer's bytes by length rather than up to a NUL, since decoded bytes may contain
// zeros.
std::string bytes_of(const Buffer& b) { return std::string(b.text, b.length); }

TEST(Base64Test, EncodeByte) {
  struct Case {
    int value;
    char c;
  } cases[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'}, {52, '0'},
               {61, '9'}, {62, '+'}, {63, '/'}, {64, '='}, {-1, '='}};
  // Values 0 through 63 map to A-Z, a-z, 0-9, '+' and '/'; 64 and a negative value both give the
  // padding character.
  for (const Case& c : cases) EXPECT_EQ(c.c, base64_encode_byte(c.value)) << c.value;
}

TEST(Base64Test, EncodesAndDecodesKnownTexts) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {"user:secret", "dXNlcjpzZWNyZXQ="},
  };
  // Each text is checked three ways: by encoding, by decoding into an array and by decoding into a
  // Buffer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int result = -1;
    EXPECT_EQ(c.text, encode(c.bytes, &result));
    EXPECT_EQ(1, result);

    // 16 bytes hold the longest case, the 11 bytes of "user:secret".
    unsigned char out[16];
    EXPECT_EQ(static_cast<int>(c.bytes.size()), base64_decode(out, sizeof out, c.text.c_str()));
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), c.bytes.size()));

    Buffer b;
    EXPECT_EQ(1, base64_decode(&b, c.text.c_str()));
    EXPECT_EQ(c.bytes, bytes_of(b));
  }
}

// The char* form appends the text up to its NUL after whatever the Buffer already holds; a null
// text or a null byte pointer returns 0 and leaves the Buffer unchanged.
TEST(Base64Test, TextFormEncodesWithoutTheNul) {
  Buffer b;
  b.append(">");
  EXPECT_EQ(1, base64_encode(&b, "foobar"));
  EXPECT_STREQ(">Zm9vYmFy", b.text);
  EXPECT_EQ(0, base64_encode(&b, static_cast<const char*>(nullptr)));
  EXPECT_EQ(0, base64_encode(&b, nullptr, 3));
  EXPECT_STREQ(">Zm9vYmFy", b.text);
}

TEST(Base64Test, AllByteValuesSurviveARoundTrip) {
  std::string bytes;
  // Bytes run from 255 down to 0, so each value appears once; 256 bytes are 85 full groups plus
  // one byte, giving 86 groups of 4, that is 344 characters with no line breaks inserted.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(255 - i);
  std::string text = encode(bytes);
  EXPECT_EQ(344u, text.size());
  EXPECT_EQ(std::string::npos, text.find('\n'));
  unsigned char out[256];
  ASSERT_EQ(256, base64_decode(out, sizeof out, text.c_str()));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(out), 256));
}

TEST(Base64Test, EncodingStopsAtTheEndOfTheBuffer) {
  // Every started group of three bytes takes four characters. 4500 bytes need 6000, more than
  // fits, so encoding fills the Buffer to kMost and returns 0; 4497 bytes make 1499 groups, or
  // 5996 characters. With kMost - 12 held, 9 bytes add exactly 12 and fill it, which still returns
  // 0, while kMost - 13 leaves one slot spare.
  struct Case {
    int held;
    int bytes;
    int result;
    int length;
  } cases[] = {
      {0, 4500, 0, kMost},           // 6000 characters would be needed
      {0, 4497, 1, 5996},            // 5996 fit
      {kMost - 12, 9, 0, kMost},     // exactly fills the buffer
      {kMost - 13, 9, 1, kMost - 1},
      {kMost, 0, 0, kMost},          // nothing to add to a full buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " + " << c.bytes);
    Buffer b;
    b.append(std::string(c.held, '.').c_str());
    std::string bytes(c.bytes, 'a');
    EXPECT_EQ(c.result, base64_encode(&b, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      c.bytes));
    EXPECT_EQ(c.length, b.length);
    if (c.length > c.held) {
      EXPECT_EQ('Y', b.text[c.held]);  // "aaa" encodes as "YWFh"
    }
  }
}

// Decoding never rejects its input: padding ends decoding wherever it appears, even first, and a
// trailing group of fewer than four characters adds nothing.
TEST(Base64Test, DecodingIsLenient) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      // A line break counts as the value 0, so the bytes after it are wrong.
      {"Zm9v\nYmFy", std::string("foo\x01\x89\x85", 6)},
      {"Zg==Zm9v", "f"},
      {"Zm9v=YmFy", "foo"},
      {"=Zm9v", ""},
      {"Zm9vY", "foo"},  // an incomplete group's bits are dropped
      {"AAA=", std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char out[16];
    EXPECT_EQ(static_cast<int>(c.bytes.size()), base64_decode(out, sizeof out, c.text));
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), c.bytes.size()));
    Buffer b;
    EXPECT_EQ(1, base64_decode(&b, c.text));
    EXPECT_EQ(c.bytes, bytes_of(b));
  }
}

// The array form returns 0 when the decoded bytes exceed the capacity. "Zm9vYmFy" needs 6, so 5 is
// refused, and "Zm9vY" is refused at capacity 3 even though only 3 bytes come out; a zero or
// negative capacity is always refused.
TEST(Base64Test, ArrayDecodingRefusesInputThatDoesNotFit) {
  struct Case {
    const char* text;
    int capacity;
    int result;
  } cases[] = {
      {"Zm9vYmFy", 6, 6}, {"Zm9vYmFy", 5, 0}, {"Zm9vYg==", 4, 4}, {"Zm9vYg==", 3, 0},
      {"Zm9v=", 3, 3},    {"Zm9vY", 3, 0},    {"Zm9v", 0, 0},     {"Zm9v", -1, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " into " << c.capacity);
    unsigned char out[8] = {};
    EXPECT_EQ(c.result, base64_decode(out, c.capacity, c.text));
    // Bytes from the capacity onward must stay zero, so nothing is written past the stated size,
    // not even on refusal.
    for (int i = c.capacity < 0 ? 0 : c.capacity; i < 8; ++i) ASSERT_EQ(0, out[i]) << i;
  }
  // A null text, or an array of two bytes for the three of "foo", gives 0.
  unsigned char out[2];
  EXPECT_EQ(0, base64_decode(out, 2, nullptr));
  EXPECT_EQ(0, base64_decode(out, 2, "Zm9v"));
}

// 3999 and 2001 bytes encode to 5332 and 2668 characters. Decoding their concatenation stops at
// kMost bytes and returns 0, and the last byte kept already comes from the second part.
TEST(Base64Test, BufferDecodingStopsAtTheEndOfTheBuffer) {
  Buffer b;
  std::string text = encode(std::string(3999, 'a')) + encode(std::string(2001, 'b'));
  EXPECT_EQ(0, base64_decode(&b, text.c_str()));
  EXPECT_EQ(kMost, b.length);
  EXPECT_EQ('b', b.text[kMost - 1]);
  // A full Buffer takes no more decoded bytes and keeps its length.
  EXPECT_EQ(0, base64_decode(&b, "Zm9v"));
  EXPECT_EQ(kMost, b.length);
  EXPECT_EQ(0, base64_decode(&b, nullptr));
}

}  // namespace
