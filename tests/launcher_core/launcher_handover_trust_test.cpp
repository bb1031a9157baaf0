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
const char kTrusted[] =
    "Launcher 'tessel_launcher_1.097' has started and updated properly: it is trusted from now on.\n";

std::string record_path(const TempDir& dir) {
  return dir.file(std::string("launchers/") + kBuild + "/launcher_trial.txt");
}

TEST(LauncherHandoverTrustTest, ARunThatPassesItsTrialRecordsTrustOnce) {
  struct Case {
    update_run_result result;
    bool passes;
  } cases[] = {
      // Which results pass is the trial's rule (launcher_handover.h); one of each here.
      {update_run_result::done, true},
      {update_run_result::update_refused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passes);
    TempDir dir;
    dir.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", "tries=1 trusted=0\n");
    quen_test::LogCapture log;
    if (!c.passes) {
      EXPECT_EQ(launcher_trust_result::not_earned, launcher_trust_after_run(dir.path().c_str(), kBuild, c.result));
      EXPECT_EQ("tries=1 trusted=0\n", quen_test::read_file(record_path(dir)));
      EXPECT_THAT(log.text(), ::testing::Not(HasSubstr("trusted")));
      continue;
    }
    EXPECT_EQ(launcher_trust_result::recorded, launcher_trust_after_run(dir.path().c_str(), kBuild, c.result));
    EXPECT_EQ("tries=1 trusted=1\n", quen_test::read_file(record_path(dir)));
    EXPECT_EQ(launcher_trust_result::already_trusted, launcher_trust_after_run(dir.path().c_str(), kBuild, c.result));
    const std::string text = log.text();
    ASSERT_THAT(text, HasSubstr(kTrusted));
    EXPECT_EQ(std::string::npos, text.find(kTrusted, text.find(kTrusted) + 1)) << "logged twice";
  }
}

TEST(LauncherHandoverTrustTest, ADamagedRecordIsReplacedAndAnUnwritableOneSaysSo) {
  TempDir dir;
  dir.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", "tries=7x\n");
  EXPECT_EQ(launcher_trust_result::recorded,
            launcher_trust_after_run(dir.path().c_str(), kBuild, update_run_result::done));
  EXPECT_EQ("tries=0 trusted=1\n", quen_test::read_file(record_path(dir)));

  TempDir stuck;
  stuck.write(std::string("launchers/") + kBuild + "/launcher_trial.txt", "tries=1 trusted=0\n");
  // A folder at the temporary name keeps the record from being replaced.
  ASSERT_TRUE(quen_test::make_dirs(record_path(stuck) + ".tmp/x"));
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_trust_result::unwritable,
            launcher_trust_after_run(stuck.path().c_str(), kBuild, update_run_result::done));
  EXPECT_EQ("tries=1 trusted=0\n", quen_test::read_file(record_path(stuck)));
  EXPECT_THAT(log.text(), HasSubstr("could not be written: it is not trusted yet.\n"));
}

}  // namespace
