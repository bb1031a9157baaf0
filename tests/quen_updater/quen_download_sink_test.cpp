#include "quen_updater/quen_download_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

// SHA-256 of "abc".
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(DownloadSink, WritesCountsAndDigestsTheBody) {
  TempDir dir;
  quen_download_sink sink;
  ASSERT_EQ(1, sink.open(dir.file("f").c_str(), 3));
  EXPECT_EQ(1, sink.write("a", 1));
  EXPECT_EQ(1, sink.write("bc", 2));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("abc", read_file(sink.path()));
  EXPECT_EQ(3, sink.received);
  EXPECT_EQ(1, sink.matches_sha256(kAbc));
  EXPECT_EQ(0, sink.matches_sha256("aa7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

  // A second use starts afresh: a new file, count and digest.
  const std::string first = sink.path();
  ASSERT_EQ(1, sink.open(dir.file("f").c_str(), -1));
  EXPECT_NE(first, sink.path());
  EXPECT_EQ(1, sink.write("ab", 2));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("ab", read_file(sink.path()));
  EXPECT_EQ("abc", read_file(first));
  EXPECT_EQ(0, sink.matches_sha256(kAbc));
}

// Each download has a new private file of its own beside the prefix: a link
// planted at the prefix is never written through, and two sinks open at
// once never share a file.
TEST(DownloadSink, EachDownloadGetsANewPrivateFile) {
  TempDir dir;
  std::string victim = dir.write("victim", "precious");
  const std::string prefix = dir.file("download.tmp");
  ASSERT_EQ(0, symlink(victim.c_str(), prefix.c_str()));
  quen_download_sink one;
  quen_download_sink two;
  ASSERT_EQ(1, one.open(prefix.c_str(), -1));
  ASSERT_EQ(1, two.open(prefix.c_str(), -1));
  EXPECT_NE(std::string(one.path()), two.path());
  EXPECT_EQ(1, one.write("abc", 3));
  EXPECT_EQ(1, two.write("xyz", 3));
  EXPECT_EQ(1, one.finish());
  EXPECT_EQ(1, two.finish());
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_EQ("abc", read_file(one.path()));
  EXPECT_EQ("xyz", read_file(two.path()));
  struct stat info;
  ASSERT_EQ(0, lstat(one.path(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
}

TEST(DownloadSink, DiscardRemovesTheFileOpenOrFinished) {
  TempDir dir;
  quen_download_sink sink;
  for (bool finish_first : {false, true}) {
    ASSERT_EQ(1, sink.open(dir.file("download.tmp").c_str(), -1));
    EXPECT_EQ(1, sink.write("abc", 3));
    if (finish_first) {
      EXPECT_EQ(1, sink.finish());
    }
    sink.discard();
    EXPECT_STREQ("", sink.path());
    EXPECT_EQ(std::vector<std::string>{}, quen_test::directory_names(dir.path())) << finish_first;
  }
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
  EXPECT_EQ("abc", read_file(sink.path()));
}

// Bytes kept from an earlier download: taken into the count, the limit and
// the digest, then appended to; a body that starts over empties the file.
TEST(DownloadSink, KeptBytesCountAndABodyThatStartsOverEmptiesTheFile) {
  TempDir dir;
  const std::string kept = dir.write("kept", "ab");
  quen_download_sink sink;
  ASSERT_EQ(1, sink.adopt(open(kept.c_str(), O_RDWR), kept.c_str(), 3));
  EXPECT_EQ(kept, sink.path());
  EXPECT_EQ(2, sink.received);
  EXPECT_EQ(0, sink.write("cd", 2));
  EXPECT_EQ(1, sink.over_limit);
  EXPECT_EQ(1, sink.write("c", 1));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("abc", read_file(kept));
  EXPECT_EQ(1, sink.matches_sha256(kAbc));

  ASSERT_EQ(1, sink.adopt(open(kept.c_str(), O_RDWR), kept.c_str(), -1));
  EXPECT_EQ(1, sink.restart());
  EXPECT_EQ(0, sink.received);
  EXPECT_EQ(1, sink.write("ab", 2));
  EXPECT_EQ(1, sink.finish());
  EXPECT_EQ("ab", read_file(kept));
  EXPECT_EQ(0, sink.matches_sha256(kAbc));

  // More kept bytes than the limit: not taken, and left where they are.
  EXPECT_EQ(0, sink.adopt(open(kept.c_str(), O_RDWR), kept.c_str(), 1));
  EXPECT_STREQ("", sink.path());
  EXPECT_EQ("ab", read_file(kept));
  EXPECT_EQ(0, sink.restart());
}

TEST(DownloadSink, NothingOpenNothingWritten) {
  TempDir dir;
  quen_download_sink sink;
  EXPECT_EQ(0, sink.write("a", 1));
  EXPECT_EQ(0, sink.finish());
  EXPECT_EQ(0, sink.matches_sha256(kAbc));
  EXPECT_EQ(0, sink.open(dir.file("missing/f").c_str(), -1));
  EXPECT_STREQ("", sink.path());
  EXPECT_EQ(0, sink.write("a", 1));
}

}  // namespace
