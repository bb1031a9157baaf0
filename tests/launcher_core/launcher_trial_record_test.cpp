// The trial record of a downloaded launcher build: written whole, read
// back, and every other content or kind of file taken as damaged.

#include "launcher_core/launcher_trial_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

// A missing file reads as none and resets the record to zero tries, untrusted, though it came in
// as {5, true}; each record written after that reads back field for field from the same path, up
// to the most tries a record holds.
TEST(LauncherTrialRecordTest, WrittenRecordsReadBack) {
  TempDir dir;
  const std::string path = dir.file("launcher_trial.txt");
  launcher_trial_record record{5, true};
  EXPECT_EQ(launcher_trial_read_result::none, launcher_trial_record_read(path.c_str(), &record));
  EXPECT_EQ(0, record.tries);
  EXPECT_FALSE(record.trusted);
  const launcher_trial_record written[] = {{0, false}, {1, false}, {2, true}, {kLauncherTrialMostTries, false}};
  for (const launcher_trial_record& w : written) {
    ASSERT_EQ(1, launcher_trial_record_write(path.c_str(), w));
    EXPECT_EQ(launcher_trial_read_result::ok, launcher_trial_record_read(path.c_str(), &record));
    EXPECT_EQ(w.tries, record.tries);
    EXPECT_EQ(w.trusted, record.trusted);
  }
  // Counting stops at the most a record holds.
  ASSERT_EQ(1, launcher_trial_record_write(path.c_str(), {kLauncherTrialMostTries + 5, false}));
  // Writing five more than kLauncherTrialMostTries stores the cap, and the text shows it is 99 in
  // the form "tries=N trusted=B" with one final line feed.
  EXPECT_EQ("tries=99 trusted=0\n", read_file(path));
}

TEST(LauncherTrialRecordTest, AnythingElseIsDamaged) {
  TempDir dir;
  const std::string path = dir.file("launcher_trial.txt");
  // Only that exact form is read: one space, one final line feed, N in plain decimal with no sign,
  // padding or leading zero and no more than 99, B only 0 or 1; each text here breaks one of these
  // rules, as with the missing line feed, the embedded NUL, the second line feed or the trailing
  // spaces.
  const std::string texts[] = {"",
                               "tries=1 trusted=0",
                               "tries=01 trusted=0\n",
                               "tries=+1 trusted=0\n",
                               "tries=-1 trusted=0\n",
                               "tries= 1 trusted=0\n",
                               "tries=100 trusted=0\n",
                               "tries=1 trusted=2\n",
                               "tries=1  trusted=1\n",
                               "tries=1 trusted=1\n\n",
                               "trusted=1 tries=1\n",
                               std::string("tries=1\0 trusted=1\n", 19),
                               "tries=1 trusted=1\n" + std::string(40, ' ')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    dir.write("launcher_trial.txt", text);
    launcher_trial_record record{7, true};
    EXPECT_EQ(launcher_trial_read_result::damaged, launcher_trial_record_read(path.c_str(), &record));
    // A damaged read leaves the caller's record as it was (tries stays 7), unlike a missing file,
    // which resets it.
    EXPECT_EQ(7, record.tries);
  }
  // Never read through a link planted at its name; a write replaces the
  // link, never what it points to.
  unlink(path.c_str());
  dir.write("elsewhere", "tries=0 trusted=1\n");
  ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
  launcher_trial_record record;
  // The link points at a well-formed record, yet a read through it reports damaged.
  EXPECT_EQ(launcher_trial_read_result::damaged, launcher_trial_record_read(path.c_str(), &record));
  EXPECT_EQ(1, launcher_trial_record_write(path.c_str(), {1, false}));
  // The target keeps its old text, and the path now reads ok, so the write put a file of its own
  // in place of the link.
  EXPECT_EQ("tries=0 trusted=1\n", read_file(dir.file("elsewhere")));
  EXPECT_EQ(launcher_trial_read_result::ok, launcher_trial_record_read(path.c_str(), &record));
}

}  // namespace
