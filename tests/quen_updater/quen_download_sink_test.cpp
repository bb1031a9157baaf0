#include "quen_updater/quen_download_sink.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

// SHA-256 of "abc".
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(DownloadSink, Sha256HashTextIsExactly64LowerCaseHexDigits) {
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

TEST(DownloadSink, WritesCountsAndDigestsTheBody) {
  TempDir dir;
  quen_download_sink sink;
  ASSERT_EQ(1, sink.open(dir.file("f").c_str(), 3));
  EXPECT_EQ(1, sink.write("a", 1));
  EXPECT_EQ(1, sink.write("bc", 2));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("abc", read_file(dir.file("f")));
  EXPECT_EQ(3, sink.received);
  EXPECT_EQ(1, sink.matches_sha256(kAbc));
  EXPECT_EQ(0, sink.matches_sha256("aa7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

  // A second use starts afresh: new file contents, count and digest.
  ASSERT_EQ(1, sink.open(dir.file("f").c_str(), -1));
  EXPECT_EQ(1, sink.write("ab", 2));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("ab", read_file(dir.file("f")));
  EXPECT_EQ(0, sink.matches_sha256(kAbc));
}

// The download file is created anew: a symbolic link planted at its name
// is replaced, and its target is never written.
TEST(DownloadSink, ALinkAtThePathIsNotFollowed) {
  TempDir dir;
  std::string victim = dir.write("victim", "precious");
  ASSERT_EQ(0, symlink(victim.c_str(), dir.file("download.tmp").c_str()));
  quen_download_sink sink;
  ASSERT_EQ(1, sink.open(dir.file("download.tmp").c_str(), -1));
  EXPECT_EQ(1, sink.write("abc", 3));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_EQ("abc", read_file(dir.file("download.tmp")));
}

TEST(DownloadSink, ABlockPastTheLimitIsRefused) {
  TempDir dir;
  quen_download_sink sink;
  ASSERT_EQ(1, sink.open(dir.file("f").c_str(), 4));
  EXPECT_EQ(1, sink.write("abc", 3));
  EXPECT_EQ(0, sink.write("de", 2));
  EXPECT_EQ(1, sink.over_limit);
  EXPECT_EQ(3, sink.received);
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("abc", read_file(dir.file("f")));
}

TEST(DownloadSink, NothingOpenNothingWritten) {
  TempDir dir;
  quen_download_sink sink;
  EXPECT_EQ(0, sink.write("a", 1));
  EXPECT_EQ(0, sink.finish());
  EXPECT_EQ(0, sink.matches_sha256(kAbc));
  EXPECT_EQ(0, sink.open(dir.file("missing/f").c_str(), -1));
  EXPECT_EQ(0, sink.write("a", 1));
}

}  // namespace
