// The folder of launcher builds as the start and the update run see it:
// missing, believed (repaired when it was open), or refused and left as it
// is.

#include "launcher_core/launcher_build_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using quen_test::TempDir;
using ::testing::HasSubstr;

// Each case builds an entry named launchers in a fresh temporary directory and checks the state
// launcher_check_builds_folder reports for that directory. A believed folder must end at mode
// 0700; any other entry must keep its lstat mode exactly.
TEST(LauncherBuildCheckTest, AnOpenFolderIsRepairedAnythingElseNotOursIsRefusedUnchanged) {
  const struct {
    const char* what;
    std::function<bool(const TempDir&, const std::string&)> make;  // false: cannot be made here
    launcher_builds_folder_state state;
    unsigned mode_after;  // 0: not a folder of ours afterwards
  } cases[] = {
      {"missing", [](const TempDir&, const std::string&) { return true; }, launcher_builds_folder_state::missing, 0},
      {"private", [](const TempDir&, const std::string& f) { return mkdir(f.c_str(), 0700) == 0; },
       launcher_builds_folder_state::believed, 0700},
      {"open to the group", [](const TempDir&, const std::string& f) { return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0770) == 0; },
       launcher_builds_folder_state::believed, 0700},
      {"open to all", [](const TempDir&, const std::string& f) { return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0777) == 0; },
       launcher_builds_folder_state::believed, 0700},
      {"a link to a private folder",
       [](const TempDir& d, const std::string& f) {
         // The target is private, yet the case expects refused: a link is not followed, even to an
         // acceptable folder.
         return mkdir(d.file("elsewhere").c_str(), 0700) == 0 && symlink(d.file("elsewhere").c_str(), f.c_str()) == 0;
       },
       launcher_builds_folder_state::refused, 0},
      {"a file", [](const TempDir&, const std::string& f) { return quen_test::write_file(f, "x"); },
       launcher_builds_folder_state::refused, 0},
      {"another user's, open",
       [](const TempDir&, const std::string& f) {
         // chown to another user needs the rights to give a file away; without them this returns
         // false and the case is skipped below.
         return quen_test::unprivileged_uid() >= 0 && mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0777) == 0 &&
                chown(f.c_str(), quen_test::unprivileged_uid(), -1) == 0;
       },
       launcher_builds_folder_state::refused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.file("launchers");
    if (!c.make(dir, folder)) {
      // Removes a folder left by a make that failed part-way, for example after mkdir succeeded
      // but chown did not.
      rmdir(folder.c_str());
      continue;  // needs root to give a folder away
    }
    struct stat before;
    // existed is false only in the missing case, where there is no earlier mode to compare
    // against.
    const bool existed = lstat(folder.c_str(), &before) == 0;
    quen_test::LogCapture log;
    EXPECT_EQ(c.state, launcher_check_builds_folder(dir.path().c_str()));
    struct stat after;
    if (c.mode_after != 0) {
      ASSERT_EQ(0, lstat(folder.c_str(), &after));
      EXPECT_EQ(c.mode_after, after.st_mode & 07777);
      // The repair line is expected only when group or other bits were set before: 0770 & 077 is
      // 070, which is non-zero, while 0700 & 077 is 0.
      if ((before.st_mode & 077) != 0) {
        EXPECT_THAT(log.text(), HasSubstr("'" + folder + "' was writable by other users; its mode is now 0700."));
      }
    } else if (existed) {
      ASSERT_EQ(0, lstat(folder.c_str(), &after));
      // The whole st_mode, including the type bits, must match, so a refused entry may be neither
      // repaired nor replaced.
      EXPECT_EQ(before.st_mode, after.st_mode) << "left as it was";
    }
  }
}

}  // namespace
