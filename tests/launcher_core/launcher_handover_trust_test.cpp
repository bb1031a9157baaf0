/*
 * Tests launcher_trial_conclude, which takes a configuration directory, a build name and a trial
 * outcome, rewrites that build's launchers/<name>/launcher_trial.txt and returns what it
 * concluded. The first test pairs each outcome with a starting record and checks the record
 * afterwards and the one line logged. The second covers a damaged record replaced on trust and a
 * record whose replacement is blocked.
 */
#include "launcher_core/launcher_handover_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::TempDir;
using ::testing::HasSubstr;

const char kBuild[] = "tessel_launcher_1.097";
// The exact line expected once, only when a build becomes trusted now rather than already being
// so.
const char kTrusted[] =
    "Launcher 'tessel_launcher_1.097' has started and updated properly: it is trusted from now on.\n";

std::string record_path(const TempDir& dir) {
  return dir.file(std::string("launchers/") + kBuild + "/launcher_trial.txt");
}

// Each outcome written into the record as it stands, and said once.
TEST(LauncherHandoverTrustTest, EachOutcomeIsWrittenIntoTheRecord) {
  const char kUndone[] =
      "Launcher 'tessel_launcher_1.097' could not show that it works this time, through no fault of its own: this "
      "start does not count as a try.\n";
  // An undone outcome takes one try back only from an untrusted, readable record above zero, so 2
  // becomes 1. A trusted outcome changes only an untrusted record, and a counted one never
  // rewrites the record.
  const struct {
    const char* what;
    launcher_trial_outcome outcome;
    const char* before;
    launcher_trial_conclusion conclusion;
    const char* after;
    const char* line;  // null: nothing logged
  } cases[] = {
      {"trusted", launcher_trial_outcome::trusted, "tries=1 trusted=0\n", launcher_trial_conclusion::trusted,
       "tries=1 trusted=1\n", kTrusted},
      {"trusted already", launcher_trial_outcome::trusted, "tries=1 trusted=1\n",
       launcher_trial_conclusion::unchanged, "tries=1 trusted=1\n", nullptr},
      {"try taken back", launcher_trial_outcome::undone, "tries=2 trusted=0\n",
       launcher_trial_conclusion::try_undone, "tries=1 trusted=0\n", kUndone},
      {"no try to take back", launcher_trial_outcome::undone, "tries=0 trusted=0\n",
       launcher_trial_conclusion::unchanged, "tries=0 trusted=0\n", nullptr},
      {"a trusted build keeps its record", launcher_trial_outcome::undone, "tries=1 trusted=1\n",
       launcher_trial_conclusion::unchanged, "tries=1 trusted=1\n", nullptr},
      {"a damaged record is not taken back", launcher_trial_outcome::undone, "tries=x\n",
       launcher_trial_conclusion::unchanged, "tries=x\n", nullptr},
      {"its own failure", launcher_trial_outcome::counted, "tries=1 trusted=0\n",
       launcher_trial_conclusion::unchanged, "tries=1 trusted=0\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", c.before);
    quen_test::LogCapture log;
    // The log length is taken after capture starts, so only what launcher_trial_conclude adds is
    // compared; with a null line nothing may be added.
    const size_t opened = log.text().size();
    EXPECT_EQ(c.conclusion, launcher_trial_conclude(dir.path().c_str(), kBuild, c.outcome));
    EXPECT_EQ(c.after, quen_test::read_file(record_path(dir)));
    EXPECT_EQ(c.line ? c.line : "", log.text().substr(opened));
  }
}

TEST(LauncherHandoverTrustTest, ADamagedRecordIsReplacedAndAnUnwritableOneSaysSo) {
  TempDir dir;
  // "tries=7x" is damaged, so trusting it writes a fresh record with tries=0 instead of keeping
  // the 7.
  dir.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", "tries=7x\n");
  EXPECT_EQ(launcher_trial_conclusion::trusted,
            launcher_trial_conclude(dir.path().c_str(), kBuild, launcher_trial_outcome::trusted));
  EXPECT_EQ("tries=0 trusted=1\n", quen_test::read_file(record_path(dir)));

  TempDir stuck;
  stuck.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", "tries=1 trusted=0\n");
  // A folder at the temporary name keeps the record from being replaced.
  ASSERT_TRUE(quen_test::make_dirs(record_path(stuck) + ".tmp/x"));
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_trial_conclusion::unwritable,
            launcher_trial_conclude(stuck.path().c_str(), kBuild, launcher_trial_outcome::trusted));
  // When the replacement cannot be written the old record must stay byte for byte, and unwritable
  // is returned.
  EXPECT_EQ("tries=1 trusted=0\n", quen_test::read_file(record_path(stuck)));
  EXPECT_THAT(log.text(), HasSubstr("could not be written: it is not trusted yet.\n"));
}

}  // namespace
