#include "quen_trust/file_sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::TempDir;

// SHA-256 of "abc".
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(FileSha256Test, HashTextIsExactly64LowerCaseHexDigits) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {kAbc, 1},
      {std::string(kAbc).substr(0, 63), 0},
      {std::string(kAbc) + "0", 0},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", 0},
      {std::string(kAbc).substr(0, 63) + "g", 0},
      {"0123456789abcdef0123", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, is_sha256_hash_text(c.text.c_str())) << c.text;
  EXPECT_EQ(0, is_sha256_hash_text(nullptr));
}

// A file of several read blocks, read from its first byte whatever the
// descriptor's offset, which is left where it was.
TEST(FileSha256Test, DigestsTheWholeFileThroughTheDescriptor) {
  TempDir dir;
  std::string bytes(3 * (1 << 20) + 5, 'x');
  for (size_t i = 0; i < bytes.size(); i += 4093) bytes[i] = static_cast<char>(i);
  std::string path = dir.write("client", bytes);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(10, lseek(fd, 10, SEEK_SET));
  unsigned char digest[file_sha256_bytes];
  ASSERT_EQ(file_sha256_result::ok, file_sha256_of_descriptor(fd, digest));
  EXPECT_EQ(10, lseek(fd, 0, SEEK_CUR));
  close(fd);
  std::string expected = quen_test::sha256_hex(bytes);
  EXPECT_TRUE(sha256_matches_hash_text(digest, expected.c_str()));
  std::string other = expected;
  other[63] = other[63] == '0' ? '1' : '0';
  EXPECT_FALSE(sha256_matches_hash_text(digest, other.c_str()));
  for (char& c : expected) c = static_cast<char>(toupper(c));
  EXPECT_FALSE(sha256_matches_hash_text(digest, expected.c_str()));
}

TEST(FileSha256Test, ADescriptorThatCannotBeReadIsNoDigest) {
  TempDir dir;
  int fd = open(dir.write("client", "abc").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char digest[file_sha256_bytes];
  EXPECT_EQ(file_sha256_result::read_failed, file_sha256_of_descriptor(fd, digest));
  close(fd);
}

}  // namespace
