// Whole-program tests of patches: two builds of the client (the recording
// client followed by bytes that differ as a point release's do) published
// one after the other with the real tessel_publish, which makes a patch
// between them, and served by nginx. The launcher with the older build
// installed fetches only the patch (nginx's access log shows what was
// asked for) and boots the newer build; with the patch damaged on the
// server, too large for the disk, or no private file of the player's to
// start from, it fetches the whole file and boots it all the same.

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/release_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;
using quen_test::write_file;

const char kOld[] = "tessel_client_1.096";
const char kNew[] = "tessel_client_1.097";

class PatchTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    const std::string old_tail = quen_test::build_bytes(400000, 1);
    old_build_ = client_program() + old_tail;
    publish_program(old_build_, {kOld});
    publish_program(client_program() + quen_test::next_build(old_tail, 2), {kNew});
    // Installed by an earlier run, recorded under a version token: the
    // launcher goes by the bytes.
    install_program(old_build_, {kOld});
    patch_ = "patch." + published_entry(kOld).hash + "." + published_entry(kNew).hash;
    ASSERT_FALSE(read_file(published(patch_)).empty()) << "the tool made no patch";
    serve("access_log " + dir().file("served.log") + ";");
  }

  // The new client boots in place of the launcher, installed as published.
  void expect_new_client_booted() {
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher)) << log();
    EXPECT_TRUE(client_booted(pid, kNew));
    EXPECT_EQ(read_file(published(kNew)), read_file(executable(kNew)));
    EXPECT_EQ(std::vector<std::string>{}, download_temporaries());
  }

  // The files below the root path the launcher asked nginx for, in order
  // (the manifest left out).
  std::vector<std::string> fetched() const {
    std::vector<std::string> names;
    std::istringstream lines(read_file(dir().file("served.log")));
    const std::string request = "\"GET " + std::string(quen_test::kUpdateRootPath) + "/";
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(request);
      if (at == std::string::npos) continue;
      const std::string name = line.substr(at + request.size(), line.find(' ', at + request.size()) -
                                                                    at - request.size());
      if (name != quen_test::kRemoteListName) names.push_back(name);
    }
    return names;
  }

  std::string old_build_;
  std::string patch_;
};

TEST_F(PatchTest, TheInstalledBuildFetchesOnlyThePatch) {
  expect_new_client_booted();
  EXPECT_EQ(std::vector<std::string>{patch_}, fetched());
  const long patch_size = static_cast<long>(read_file(published(patch_)).size());
  EXPECT_TRUE(contains(log(), "Patched '" + std::string(kOld) + "' to '" + kNew + "': " + std::to_string(patch_size) +
                                  " of " + std::to_string(published_entry(kNew).size) + " bytes downloaded.\n"))
      << log();
}

TEST_F(PatchTest, ADamagedPatchOnTheServerFetchesTheWholeFile) {
  std::string damaged = read_file(published(patch_));
  damaged[damaged.size() / 2] ^= 1;
  ASSERT_TRUE(write_file(published(patch_), damaged));
  expect_new_client_booted();
  EXPECT_EQ((std::vector<std::string>{patch_, kNew}), fetched());
  EXPECT_TRUE(contains(log(), "The patch for '" + std::string(kNew) +
                                  "' could not be used: it does not match its manifest line; downloading the whole "
                                  "file.\n"))
      << log();
}

// An installed build that others could write is no base a patch may
// start from: the whole file comes.
TEST_F(PatchTest, AnInstalledBuildOthersCouldWriteIsNoBase) {
  ASSERT_EQ(0, chmod(executable(kOld).c_str(), 0666));
  expect_new_client_booted();
  EXPECT_EQ(std::vector<std::string>{kNew}, fetched());
  EXPECT_FALSE(contains(log(), "Patched")) << log();
}

// A patch the disk cannot hold (advertised larger than the whole file)
// fails to be written; the whole file that follows fits, is installed and
// boots, and the run does not end as one that found the disk full.
TEST_F(PatchTest, APatchTheDiskCannotHoldGivesWayToTheWholeFile) {
  const long long needed = static_cast<long long>(old_build_.size()) + 2 * published_entry(kNew).size;
  quen_test::SmallDisk disk(config("executables"), static_cast<int>(needed / 1024) + 512);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  install_program(old_build_, {kOld});
  const std::string too_large(static_cast<size_t>(needed + (2 << 20)), 'p');
  ASSERT_TRUE(write_file(published(patch_), too_large));
  std::string text;
  ASSERT_EQ(0, quen_test::run_command({"gzip", "-dc", published(quen_test::kRemoteListName)}, &text));
  const size_t line = text.find("#patch ");
  ASSERT_NE(std::string::npos, line);
  std::istringstream words(text.substr(line, text.find('\n', line) - line));
  std::vector<std::string> fields;
  for (std::string word; words >> word;) fields.push_back(word);
  ASSERT_EQ(6u, fields.size());
  fields[4] = std::to_string(too_large.size());
  std::string advertised;
  for (const std::string& field : fields) advertised += (advertised.empty() ? "" : " ") + field;
  text.replace(line, text.find('\n', line) - line, advertised);
  ASSERT_TRUE(write_file(published(quen_test::kRemoteListName), quen_test::compress_text(text)));
  expect_new_client_booted();
  EXPECT_TRUE(contains(log(), "The patch for '" + std::string(kNew) + "' could not be used: it could not be "
                                  "downloaded; downloading the whole file.\n"))
      << log();
  EXPECT_FALSE(contains(log(), "the disk is full")) << log();
}

}  // namespace
