// Whole-program tests of tessel_launcher against a failing disk and a
// player who will not wait: each start ends with the right client booted
// in place of the launcher.
//
// The harness (tests/support/launcher_harness.h) runs the real launcher
// under Xvfb against nginx. A full or read-only disk is a small tmpfs
// mounted over the executables directory (tests/support/small_disk.h),
// which needs root: without it the full-disk case is skipped with a
// message and the read-only case falls back to permission bits. A client
// planted by another user needs root too (the other user is nobody).

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/forked_child.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/unprivileged.h"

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

// An executables directory another local user could write (left 0777) is
// not believed: that user plants a client and lists it in the local
// manifest. Only a file whose bytes match an entry of the manifest fetched
// in this run boots: with no manifest fetched nothing in the folder boots,
// the planted client least of all; with one served, its client boots and
// the planted one never does. The log says why, and the folder is made
// private again for the next run. Two users: needs root.
class PlantedClientTest : public LauncherFaultTest {
 protected:
  void SetUp() override {
    LauncherFaultTest::SetUp();
    if (geteuid() != 0 || quen_test::unprivileged_uid() < 0) {
      GTEST_SKIP() << "a client planted by another user needs two users, and so root";
    }
  }

  // Installs 1.095 in a folder left 0777, and has nobody plant 1.099 with
  // its line in the local manifest.
  void plant() {
    install({"tessel_client_1.095"});
    for (const std::string& path : {dir().path(), home(), home() + "/Library", config("")}) {
      ASSERT_EQ(0, chmod(path.c_str(), 0755)) << path;
    }
    ASSERT_EQ(0, chmod(config("executables").c_str(), 0777));
    const std::string program = client_program();
    const std::string manifest_path = config("executables/update_manifest.lst");
    const std::string manifest = read_file(manifest_path) + quen_test::sha256_hex(program) + " " +
                                 std::to_string(program.size()) + " " + kPlanted + "\n";
    ASSERT_EQ(0, quen_test::run_unprivileged([&] {
      CHILD_CHECK(write_file(executable(kPlanted), program));
      CHILD_CHECK(chmod(executable(kPlanted).c_str(), 0755) == 0);
      CHILD_CHECK(unlink(manifest_path.c_str()) == 0);
      CHILD_CHECK(write_file(manifest_path, manifest));
      return 0;
    }));
  }

  void expect_folder_distrusted_and_repaired() {
    EXPECT_TRUE(contains(log(), "The executables folder '" + config("executables") +
                                    "' could be written by other users: its local manifest is discarded"));
    struct stat info;
    ASSERT_EQ(0, stat(config("executables").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
  }

  const std::string kPlanted = "tessel_client_1.099";
};

TEST_F(PlantedClientTest, WithNoManifestFetchedNothingBoots) {
  plant();
  unlink(record_path().c_str());
  EXPECT_EQ(0, run()) << log();
  EXPECT_EQ(0, client_record().pid) << "a client ran";
  EXPECT_TRUE(contains(log(), "nothing is booted.\n"));
  expect_folder_distrusted_and_repaired();
}

TEST_F(PlantedClientTest, TheServedClientBootsAndThePlantedOneNever) {
  publish({"tessel_client_1.095"});
  serve();
  plant();
  expect_boot_of("tessel_client_1.095");
  expect_folder_distrusted_and_repaired();
}

// A local manifest that others could write (left 0666 in a private folder)
// is not read, and the log says why: with no server to fetch from,
// nothing in the folder boots; with one, its client is fetched again and
// boots.
TEST_F(LauncherFaultTest, ALocalManifestOthersCouldWriteIsNotRead) {
  install({"tessel_client_1.095"});
  const std::string manifest = config("executables/update_manifest.lst");
  ASSERT_EQ(0, chmod(manifest.c_str(), 0666));
  unlink(record_path().c_str());
  EXPECT_EQ(0, run()) << log();
  EXPECT_EQ(0, client_record().pid) << "a client ran";
  EXPECT_TRUE(contains(log(), "The manifest file '" + manifest + "' is not read: it may be written by other users."))
      << log();
  publish({"tessel_client_1.095"});
  serve();
  expect_boot_of("tessel_client_1.095");
}

// A client whose bytes differ from its entry (changed after the run that
// installed it) never boots: the next older one does, and the changed
// one is dropped from the local manifest, so the next run fetches it again.
TEST_F(LauncherFaultTest, AClientWhoseBytesDifferFromItsEntryNeverBoots) {
  install({"tessel_client_1.095", "tessel_client_1.096"});
  ASSERT_TRUE(write_file(executable("tessel_client_1.096"), test_program("documented_client")));
  expect_boot_of("tessel_client_1.095");
  EXPECT_TRUE(contains(log(), "Not booting 'tessel_client_1.096': its bytes do not match the SHA-256 digest of its "
                              "manifest entry; it is dropped from the local manifest and will be fetched again.\n"));
  EXPECT_FALSE(contains(read_file(config("executables/update_manifest.lst")), "tessel_client_1.096"));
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
