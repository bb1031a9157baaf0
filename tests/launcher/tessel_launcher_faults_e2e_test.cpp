// Whole-program tests of tessel_launcher against a failing disk and a
// player who will not wait: each start ends with the right client booted
// in place of the launcher.
//
// The harness (tests/support/launcher_harness.h) runs the real launcher
// under Xvfb against nginx. A full or read-only disk is a small tmpfs
// mounted over the executables directory (tests/support/small_disk.h),
// which needs root: without it the full-disk case is skipped with a
// message and the read-only case falls back to permission bits.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::eventually;
using quen_test::in_order;
using quen_test::make_dirs;
using quen_test::read_file;
using quen_test::write_file;

class LauncherFaultTest : public quen_test::LauncherHarness {
 protected:
  // Starts the launcher and expects it to end by becoming the client name.
  void expect_boot_of(const std::string& name) {
    unlink(record_path().c_str());
    ChildProcess launcher;
    start(&launcher);
    expect_became(&launcher, name);
  }

  void expect_became(ChildProcess* launcher, const std::string& name) {
    const pid_t pid = launcher->pid();
    EXPECT_EQ(0, wait_exit(launcher)) << log();
    EXPECT_TRUE(client_booted(pid, name));
  }
};

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// An executables directory another local user could write (left 0777)
// is made private again before anything in it is trusted, and the
// installed client boots.
TEST_F(LauncherFaultTest, AWorldWritableExecutablesDirectoryIsMadePrivateBeforeTheBoot) {
  install({"tessel_client_1.095"});
  ASSERT_EQ(0, chmod(config("executables").c_str(), 0777));
  expect_boot_of("tessel_client_1.095");
  struct stat info;
  ASSERT_EQ(0, stat(config("executables").c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);
}

// A disk with room for the new client's download but not for the local
// manifest saved before it is put in place: the update stops and says so,
// the newer client is not installed, the one on disk boots, and the next
// start, with room again, installs and boots the newer one.
TEST_F(LauncherFaultTest, DiskFullDuringTheManifestSaveBootsTheClientOnDisk) {
  ASSERT_TRUE(make_dirs(config("executables")));
  quen_test::SmallDisk disk(config("executables"), 16 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  install({"tessel_client_1.095"});
  const std::string manifest = read_file(config("executables/update_manifest.lst"));
  publish({"tessel_client_1.096"});
  serve();
  const long long download = published_entry("tessel_client_1.096").size;
  // Room for the download and the record of what its bytes belong to
  // (one page), none for the manifest.
  ASSERT_TRUE(disk.fill_leaving("filler", (download + 4095) / 4096 * 4096 + 4096));

  expect_boot_of("tessel_client_1.095");
  EXPECT_TRUE(in_order(log(), {"One file to update.\n", "Error - unable to save manifest file.  Bailing out.\n",
                               "Update stopped: the disk is full or cannot be written.\n",
                               "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
  EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  EXPECT_EQ(std::vector<std::string>{}, download_temporaries());
  EXPECT_EQ(manifest, read_file(config("executables/update_manifest.lst")));

  ASSERT_EQ(0, unlink(executable("filler").c_str()));
  ASSERT_TRUE(write_file(config("bootname.txt"), ""));  // the client started well
  expect_boot_of("tessel_client_1.096");
}

// An executables directory the launcher cannot write, or a lock file it
// cannot open, is no other launcher updating: the update is skipped with a
// line that says why, and the installed client boots.
TEST_F(LauncherFaultTest, AnUnusableExecutablesDirectoryOrLockSkipsTheUpdateAndBootsTheInstalledClient) {
  publish({"tessel_client_1.096"});
  serve();
  for (bool read_only_directory : {true, false}) {
    SCOPED_TRACE(read_only_directory ? "executables directory not writable" : "lock file is a directory");
    use_home(read_only_directory ? "read_only" : "lock_directory");
    ASSERT_TRUE(make_dirs(config("executables")));
    quen_test::SmallDisk disk(config("executables"), 4 << 10);
    install({"tessel_client_1.095"});
    // Executable, as the boot of an earlier start left it.
    ASSERT_EQ(0, chmod(executable("tessel_client_1.095").c_str(), 0700));
    if (!read_only_directory) {
      ASSERT_TRUE(make_dirs(config("executables/lock.tmp")));
    } else if (disk.mounted()) {
      ASSERT_TRUE(disk.make_read_only());  // for root too
    } else {
      ASSERT_EQ(0, chmod(config("executables").c_str(), 0500));
    }

    expect_boot_of("tessel_client_1.095");
    chmod(config("executables").c_str(), 0700);
    EXPECT_TRUE(in_order(log(), {"Unable to open the updater lock file '" + config("executables/lock.tmp") +
                                     "', skipping the update.\n",
                                 "Update skipped: the update lock file cannot be opened.\n",
                                 "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
    EXPECT_FALSE(contains(log(), "another version of the launcher"));
    EXPECT_FALSE(contains(log(), "Filesystem updater"));
    EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  }
}

// S on the options screen during a download that would outlast the test
// boots the installed client at once; the download is abandoned and never
// installed.
TEST_F(LauncherFaultTest, SkipKeyBootsTheInstalledClientDuringASlowDownload) {
  install({"tessel_client_1.095"});
  serve_stalled_download();
  ChildProcess launcher;
  std::string window = start_shown(&launcher);
  ASSERT_FALSE(window.empty());
  wait_for_download_start();
  press(window, "Escape");
  press(window, "s");
  expect_became(&launcher, "tessel_client_1.095");
  const std::string download = std::string(quen_test::kUpdateRootPath) + "/tessel_client_1.096";
  EXPECT_TRUE(in_order(log(), {"Starting download of file '" + download + "'.\n",
                               "Update skipped by the player, booting the installed client now.\n",
                               "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
  EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  EXPECT_FALSE(contains(read_file(config("executables/update_manifest.lst")), "tessel_client_1.096"));
}

}  // namespace
