/*
 * Tests launcher_early_use_for, the rule that tells a boot whether to take the early worker's
 * result, wait for its hashing, or check the file itself. The first test is a table of worker
 * states set against the boot's chosen name, its manifest digest and two identities: the file at
 * the path now, and the worker's descriptor now. The second test takes these identities from real
 * files through launcher_identity_of. It swaps the file by rename or rewrites it in place, then
 * expects a fresh check.
 */
#include "launcher_core/launcher_early_verdict.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/change_time.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::TempDir;

// Two distinct digests; the cases only need them to differ.
const char kHash[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kOtherHash[] = "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed";

// Times get zero nanoseconds, so each case can differ from the checked file by exactly one field.
launcher_file_identity identity(dev_t device, ino_t inode, off_t size, time_t modified, time_t changed) {
  launcher_file_identity result;
  result.device = device;
  result.inode = inode;
  result.size = size;
  result.modified = {modified, 0};
  result.changed = {changed, 0};
  return result;
}

// The work on game_1, checked against kHash through file 7 of device 1.
TEST(LauncherEarlyVerdictTest, OnlyTheVeryFileUnchangedIsTakenAndOnlyItsHashingWaitedFor) {
  // The checked file: device 1, inode 7, size 100, modified at 50, changed at 60.
  const launcher_file_identity file = identity(1, 7, 100, 50, 60);
  // In the "still hashing it" case the descriptor's change time differs (61), yet the boot waits;
  // a different inode at the path while hashing still means a check.
  struct Case {
    const char* what;
    launcher_early_phase phase;
    const char* name;
    const char* hash;
    launcher_file_identity at_path, work_now;
    launcher_early_use use;
  } cases[] = {
      {"passed, the same file unchanged", launcher_early_phase::passed, "game_1", kHash, file, file,
       launcher_early_use::take},
      {"still hashing it", launcher_early_phase::hashing, "game_1", kHash, file, identity(1, 7, 100, 50, 61),
       launcher_early_use::wait},
      {"nothing checked", launcher_early_phase::none, "game_1", kHash, file, file, launcher_early_use::check},
      {"another client chosen", launcher_early_phase::passed, "game_2", kHash, file, file, launcher_early_use::check},
      {"another entry for it", launcher_early_phase::passed, "game_1", kOtherHash, file, file,
       launcher_early_use::check},
      {"another file at its path", launcher_early_phase::passed, "game_1", kHash, identity(1, 8, 100, 50, 60), file,
       launcher_early_use::check},
      {"the same inode on another device", launcher_early_phase::passed, "game_1", kHash,
       identity(2, 7, 100, 50, 60), file, launcher_early_use::check},
      {"another file while hashing", launcher_early_phase::hashing, "game_1", kHash, identity(1, 8, 100, 50, 60),
       file, launcher_early_use::check},
      {"changed since: change time", launcher_early_phase::passed, "game_1", kHash, file,
       identity(1, 7, 100, 50, 61), launcher_early_use::check},
      {"changed since: modification time", launcher_early_phase::passed, "game_1", kHash, file,
       identity(1, 7, 100, 51, 60), launcher_early_use::check},
      {"changed since: size", launcher_early_phase::passed, "game_1", kHash, file, identity(1, 7, 99, 50, 60),
       launcher_early_use::check},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The work is the same in every case, game_1 against kHash through file, so only the phase and
    // the boot's inputs vary.
    launcher_early_work work;
    work.phase = c.phase;
    work.name = "game_1";
    work.hash = kHash;
    work.identity = file;
    EXPECT_EQ(c.use, launcher_early_use_for(work, c.name, c.hash, c.at_path, c.work_now));
  }
}

// The rule rests on what the system does to a file: a rename puts another
// inode at the name, and a write moves the change time even when the
// writer sets the modification time and the size back.
TEST(LauncherEarlyVerdictTest, AFileSwappedOrRewrittenIsNoLongerTheFileChecked) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
  } cases[] = {
      {"another file renamed over it",
       [](const std::string& path) {
         const std::string other = path + ".new";
         ASSERT_TRUE(quen_test::write_file(other, "#!/bin/sh\nexit 0\n"));
         ASSERT_EQ(0, rename(other.c_str(), path.c_str()));
       }},
      {"rewritten in place, times and size set back",
       [](const std::string& path) {
         struct stat before;
         ASSERT_EQ(0, stat(path.c_str(), &before));
         const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(1, pwrite(fd, "X", 1, 0));
         // Restoring the access time and the old modification time, with one byte overwritten in
         // place so the size holds, leaves the change time as the only sign of the write.
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(0, futimens(fd, times));
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("game_1", "#!/bin/sh\nexit 1\n");
    // This descriptor, opened before the change, plays the worker's; it keeps the original inode
    // even after a rename.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    launcher_file_identity checked;
    ASSERT_TRUE(launcher_identity_of(fd, &checked));
    // Waits until the clock is past the recorded change time, so the write that follows cannot
    // carry the same timestamp.
    quen_test::wait_past_change_time(checked.changed);
    c.change(path);
    const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    launcher_file_identity at_path, work_now;
    ASSERT_TRUE(launcher_identity_of(again, &at_path));
    // After a rename, at_path shows a new inode; after the in-place write, work_now shows the same
    // inode with a later change time.
    ASSERT_TRUE(launcher_identity_of(fd, &work_now));
    close(again);
    close(fd);
    launcher_early_work work;
    work.phase = launcher_early_phase::passed;
    work.name = "game_1";
    work.hash = kHash;
    work.identity = checked;
    EXPECT_EQ(launcher_early_use::check, launcher_early_use_for(work, "game_1", kHash, at_path, work_now));
  }
}

}  // namespace
