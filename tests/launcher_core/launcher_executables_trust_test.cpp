/*
 * Checks launcher_judge_executables_folder against four setups of the executables folder: missing,
 * private, mode 0777, and a symbolic link to a private folder. Each case builds the folder and
 * seeds a manifest wherever the path resolves. It then judges in a forked child, which prints the
 * returned verdict, the executables_untrusted global, whether the manifest survived and whether
 * the folder is still a directory open to others. The parent compares that line and the captured
 * log.
 */
#include "launcher_core/launcher_executables_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher_core/launcher_state.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::TempDir;

// The judgement sets process-wide state, so each case runs in a child,
// which prints whether the folder was trusted and whether the local
// manifest is still there. A folder others could write is private again
// by the time its manifest is gone, so nobody can put one back.
TEST(LauncherExecutablesTrustTest, AFolderOthersCouldChangeIsUntrustedAndItsManifestDiscarded) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    bool untrusted;
    const char* log;
  } cases[] = {
      {"missing", [](const TempDir&) {}, false, ""},
      {"private", [](const TempDir& d) { ASSERT_EQ(0, mkdir(d.file("executables").c_str(), 0700)); }, false, ""},
      {"open to others",
       [](const TempDir& d) {
         ASSERT_EQ(0, mkdir(d.file("executables").c_str(), 0700));
         // mkdir is subject to the umask, so the chmod is what makes the mode 0777 for certain.
         ASSERT_EQ(0, chmod(d.file("executables").c_str(), 0777));
       },
       true, "' could be written by other users: its local manifest is discarded"},
      {"a link to a private folder",
       [](const TempDir& d) {
         ASSERT_EQ(0, mkdir(d.file("elsewhere").c_str(), 0700));
         // The link points at a private folder, yet the case expects an untrusted verdict because
         // the link itself is not a folder of this user's.
         ASSERT_EQ(0, symlink(d.file("elsewhere").c_str(), d.file("executables").c_str()));
       },
       true, "' is not a folder of this user's: its local manifest is discarded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    std::string manifest = dir.file("executables/update_manifest.lst");
    // access follows the link, so the linked case also gets a manifest, written through it into
    // elsewhere.
    bool folder = access(dir.file("executables").c_str(), F_OK) == 0;
    if (folder) quen_test::write_file(manifest, "# managed files\n\n");
    quen_test::LogCapture log(1);
    std::string output;
    int status = quen_test::run_in_child(
        [&] {
          // These globals are set only in the child, so every case starts the parent's
          // process-wide state unchanged.
          executable_dest_dir.append(dir.file("executables").c_str());
          manifest_file_name.append(manifest.c_str());
          bool untrusted = launcher_judge_executables_folder();
          struct stat folder_info;
          const bool open = lstat(dir.file("executables").c_str(), &folder_info) == 0 &&
                            S_ISDIR(folder_info.st_mode) && (folder_info.st_mode & 077) != 0;
          printf("%d %d %d%s\n", untrusted, executables_untrusted, access(manifest.c_str(), F_OK) == 0,
                 open ? " open" : "");
          return 0;
        },
        &output);
    ASSERT_EQ(0, status);
    // Only an existing folder judged trusted keeps its manifest: the private case expects "0 0 1",
    // the missing one "0 0 0" and the open one "1 1 0".
    int kept = folder && !c.untrusted;
    EXPECT_EQ(std::to_string(c.untrusted) + " " + std::to_string(c.untrusted) + " " + std::to_string(kept) + "\n",
              output);
    if (c.untrusted) {
      EXPECT_THAT(log.text(), ::testing::HasSubstr("The executables folder '" + dir.file("executables") + c.log));
    } else {
      // A trusted or missing folder must log nothing at all, not just omit the discard line.
      EXPECT_EQ("", log.text());
    }
  }
}

}  // namespace
