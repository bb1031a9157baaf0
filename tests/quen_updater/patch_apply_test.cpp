// The applier against patches made by the zstd program (--patch-from), an
// independent maker of the frames the publishing tool makes.

#include "quen_updater/patch_apply.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_updater/quen_download_sink.h"
#include "tests/support/child_process.h"
#include "tests/support/release_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;

// Output callback that appends each block to the std::string behind user; returning 1 accepts the
// block, while the 0 from refuse_output makes the applier report output_failed.
int append_output(void* user, const char* bytes, int count) {
  static_cast<std::string*>(user)->append(bytes, static_cast<size_t>(count));
  return 1;
}

int refuse_output(void*, const char*, int) { return 0; }

// Passes each block, and the sink's answer to it, through to a quen_download_sink, so the
// applier's output goes into the download's file and digest.
int sink_output(void* sink, const char* bytes, int count) {
  return static_cast<quen_download_sink*>(sink)->write(bytes, count);
}

// SetUp builds old bytes and a next build from them, writes the old bytes to a file and has zstd
// make a patch between the two; every applier reads the old bytes through its own descriptor from
// open_file.
class PatchApplyTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = quen_test::build_bytes(200000, 1);
    new_ = quen_test::next_build(old_, 2);
    old_path_ = dir_.write("old", old_);
    // The patch is made from the file on disk, so old_path_ has to be written first.
    patch_ = make_patch(old_path_, new_, "patch");
  }

  // A patch from the file at old_path to the bytes newer, made by zstd.
  std::string make_patch(const std::string& old_path, const std::string& newer, const std::string& name) {
    std::string new_path = dir_.write(name + ".new", newer);
    std::string output;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a failing zstd is recorded and the test carries on.
    EXPECT_EQ(0, run_command({"zstd", "-q", "-f", "--patch-from=" + old_path, new_path, "-o", dir_.file(name)},
                             &output, true))
        << output;
    return read_file(dir_.file(name));
  }

  long long old_size() const { return static_cast<long long>(old_.size()); }

  // An open descriptor of the file at path (closed at the end of the test).
  int open_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    // Kept so TearDown closes every descriptor the test opened.
    fds_.push_back(fd);
    return fd;
  }

  void TearDown() override {
    for (int fd : fds_) close(fd);
  }

  // Feeds patch in blocks of block bytes; the result of the first feed that
  // stops, or of finish().
  static patch_apply_result apply(patch_applier* applier, const std::string& patch, size_t block) {
    for (size_t at = 0; at < patch.size(); at += block) {
      // min trims the last block: a 10-byte patch in blocks of 4 goes in as 4, 4 and 2 bytes.
      size_t count = std::min(block, patch.size() - at);
      // A 0 from feed means the applier stopped, and its result must already be an error; finish()
      // is still called and gives the result returned.
      if (!applier->feed(patch.data() + at, static_cast<int>(count))) {
        EXPECT_NE(patch_apply_result::ok, applier->result());
        return applier->finish();
      }
      EXPECT_EQ(patch_apply_result::ok, applier->result());
    }
    return applier->finish();
  }

  TempDir dir_;
  std::string old_, new_, old_path_, patch_;
  std::vector<int> fds_;
};

TEST_F(PatchApplyTest, GivesTheNewBytesWhateverTheBlocks) {
  // Blocks of 1 and 5 bytes split the frame header and every later part across feeds; the last
  // size feeds the whole patch at once.
  for (size_t block : {size_t{1}, size_t{5}, size_t{4096}, patch_.size()}) {
    std::string result;
    // A fresh applier and descriptor for each block size.
    patch_applier applier(open_file(old_path_), old_size(), static_cast<long long>(new_.size()), append_output,
                          &result);
    EXPECT_EQ(patch_apply_result::ok, apply(&applier, patch_, block)) << block;
    EXPECT_TRUE(result == new_) << block;
    EXPECT_EQ(static_cast<long long>(new_.size()), applier.written());
  }
  // A patch under a tenth of the new size shows zstd built it from matches against the old bytes.
  EXPECT_LT(patch_.size(), new_.size() / 10);
}

TEST_F(PatchApplyTest, RefusesWhatDoesNotFit) {
  std::string other_old = old_;
  // One bit flipped a third of the way in, so patching from this file must end corrupt.
  other_old[other_old.size() / 3] ^= 1;
  const std::string other_old_path = dir_.write("other_old", other_old);
  std::string damaged = patch_;
  damaged[damaged.size() / 2] ^= 0x10;
  // A frame header (magic number, descriptor 0, window descriptor of
  // 2^30 bytes) that asks for a 1 GiB window.
  const std::string huge_window("\x28\xb5\x2f\xfd\x00\xa0", 6);
  const long long size = static_cast<long long>(new_.size());
  const long long old = old_size();
  struct Case {
    const char* what;
    std::string patch;
    std::string old_path;  // empty: no old file at all (it must not be read)
    long long old_size;    // as checked
    long long result_size;
    // Largest window the applier accepts here: 1024 bytes turns down the real patch, and the 1 GiB
    // header is measured against update_patch_most_window_bytes.
    long long window_most;
    patch_output_function output;
    patch_apply_result result;
  } cases[] = {
      {"another old file", patch_, other_old_path, old, size, 1 << 20, append_output, patch_apply_result::corrupt},
      {"a damaged patch", damaged, old_path_, old, size, 1 << 20, append_output, patch_apply_result::corrupt},
      {"a patch cut short", patch_.substr(0, patch_.size() - 9), old_path_, old, size, 1 << 20, append_output,
       patch_apply_result::corrupt},
      {"a patch cut in its header", patch_.substr(0, 3), "", old, size, 1 << 20, append_output,
       patch_apply_result::corrupt},
      {"bytes after the frame", patch_ + "x", old_path_, old, size, 1 << 20, append_output,
       patch_apply_result::corrupt},
      {"no zstd frame", "#!/bin/sh\necho a client\n", "", old, size, 1 << 20, append_output,
       patch_apply_result::corrupt},
      {"an empty patch", "", "", old, size, 1 << 20, append_output, patch_apply_result::corrupt},
      {"a window over the limit", patch_, "", old, size, 1024, append_output, patch_apply_result::window_too_large},
      {"a 1 GiB window", huge_window, "", old, -1, update_patch_most_window_bytes, append_output,
       patch_apply_result::window_too_large},
      {"another announced size", patch_, "", old, size + 1, 1 << 20, append_output,
       patch_apply_result::size_mismatch},
      {"output refused", patch_, old_path_, old, size, 1 << 20, refuse_output, patch_apply_result::output_failed},
      {"an old file that grew after it was checked", patch_, old_path_, old - 1, size, 1 << 20, append_output,
       patch_apply_result::old_file_changed},
      {"an old file cut after it was checked", patch_, old_path_, old + 1, size, 1 << 20, append_output,
       patch_apply_result::old_file_changed},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{65536}}) {
      std::string result;
      // -1 where no old file is given: these results have to come without reading the old bytes.
      int fd = c.old_path.empty() ? -1 : open_file(c.old_path);
      // The sixth argument sets the window limit that the other tests leave at its default.
      patch_applier applier(fd, c.old_size, c.result_size, c.output, &result, c.window_most);
      EXPECT_EQ(c.result, apply(&applier, c.patch, block)) << c.what << ", blocks of " << block;
      // Once stopped, the applier takes no more input and keeps its first result.
      EXPECT_EQ(0, applier.feed("x", 1)) << c.what;
      EXPECT_EQ(c.result, applier.result()) << c.what;
      // With no old file, nothing may have been output at all.
      if (c.old_path.empty()) {
        EXPECT_TRUE(result.empty()) << c.what;
      }
    }
  }
}

// The run writes the result into the download's file and installs it only
// when its digest is the new entry's: a patch that applies cleanly but
// gives other bytes is caught there.
TEST_F(PatchApplyTest, TheDownloadSinkTellsAResultThatDoesNotMatch) {
  std::string new_sha256;
  // The new bytes' digest as 64 hex characters with no newline, the form matches_sha256 takes;
  // patch.new was written by make_patch in SetUp.
  ASSERT_EQ(0, run_command({"sh", "-c", "sha256sum < \"$0\" | cut -c1-64 | tr -d '\\n'", dir_.file("patch.new")},
                           &new_sha256));
  // A patch to another build whose result applies with ok at new_.size() bytes, so only the digest
  // can tell it apart.
  const std::string other_patch = make_patch(old_path_, quen_test::next_build(old_, 3), "other_patch");
  for (const std::string* patch : std::vector<const std::string*>{&patch_, &other_patch}) {
    quen_download_sink sink;
    ASSERT_EQ(1, sink.open(dir_.file("download.tmp").c_str(), static_cast<long long>(new_.size())));
    patch_applier applier(open_file(old_path_), old_size(), static_cast<long long>(new_.size()), sink_output, &sink);
    // The static feed_callback takes the applier as a void pointer and gets the whole patch in one
    // call.
    EXPECT_EQ(1, patch_applier::feed_callback(&applier, patch->data(), static_cast<int>(patch->size())));
    EXPECT_EQ(patch_apply_result::ok, applier.finish());
    // The sink is finished before its digest is compared.
    ASSERT_EQ(1, sink.finish());
    EXPECT_EQ(patch == &patch_ ? 1 : 0, sink.matches_sha256(new_sha256.c_str()));
    // Removes the file, so the next round opens a new one from the same prefix.
    sink.discard();
  }
}

}  // namespace
