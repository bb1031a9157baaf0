/*
 * Tests the launcher's settings file, launcher.cfg in the client configuration directory under a
 * temporary HOME. load_system_config reads the file into the process-wide beta_test_enable,
 * download_speed_limit and remembered launcher version. It rewrites the file when it is missing,
 * has a bad header, is damaged or names another version. The config_set_ functions save at once,
 * but only when the value changes. Expected files are built by written_file and log lines are
 * counted exactly, so any change to the saved layout or the wording breaks these tests.
 */
#include "launcher_core/launcher_config.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "quen_client_core/quen_client_config_dir.h"
#include "quen_core/quen_string.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::LogCapture;
using quen_test::read_file;

// The header the loader accepts; a different one, even another valid XML declaration, is treated
// as a bad header.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The file as this launcher writes it.
std::string written_file(int beta, int64_t speed_limit = 0) {
  // Tests compare whole files, so this must match the saved text byte for byte, including the
  // final blank line.
  return std::string(kHeader) +
         "<launcher_config>\n"
         "  <launcher_version>1.096.03-mac-rc6</launcher_version>\n"
         "  <beta_test_enable>" +
         std::to_string(beta) +
         "</beta_test_enable>\n"
         "  <download_speed_limit>" +
         std::to_string(speed_limit) +
         "</download_speed_limit>\n"
         "</launcher_config>\n"
         "\n";
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  // Searching again from one past each hit also counts overlapping matches; the result is 0 when
  // part never occurs.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A fresh configuration directory below a temporary HOME, the settings at
// their start values, and the log captured at level 3.
class LauncherConfigTest : public ::testing::Test {
 protected:
  // The settings are globals shared by all tests, so each fixture resets them; freeing
  // old_launcher_version lets a missing file read back as nullptr.
  LauncherConfigTest() {
    beta_test_enable = 0;
    download_speed_limit = 0;
    quen_string_free(&old_launcher_version);
    // This runs in the constructor body, after the members below have set HOME, so the directory
    // is created under the temporary home.
    EXPECT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
  }

  std::string config_file() const { return std::string(quen_client_get_config_directory_path()) + "/launcher.cfg"; }

  quen_test::TempDir home_;
  // Declared after home_, because members are initialised in order and the path must exist before
  // HOME is pointed at it.
  quen_test::ScopedEnv home_variable_{"HOME", home_.path().c_str()};
  LogCapture log_{3};
};

TEST_F(LauncherConfigTest, AMissingFileIsCreatedWithBetaOff) {
  load_system_config();
  EXPECT_EQ(written_file(0), read_file(config_file()));
  EXPECT_EQ(0, config_get_beta_test_enable());
  EXPECT_EQ(nullptr, config_get_previous_launcher_version());
  // A missing file is reported once and then saved exactly once.
  EXPECT_EQ(1, count(log_.text(), "Unable to load system config - cannot open config file '" + config_file() + "'.\n"));
  EXPECT_EQ(1, count(log_.text(), "Saving system config to file '" + config_file() + "'.\n"));
}

TEST_F(LauncherConfigTest, SavedSettingsLoadBackWithoutARewrite) {
  config_set_beta_test_enable(1);
  EXPECT_EQ(written_file(1), read_file(config_file()));
  // Clearing the global proves that the following load took the value from the file and not from
  // memory.
  beta_test_enable = 0;
  load_system_config();
  EXPECT_EQ(1, config_get_beta_test_enable());
  EXPECT_STREQ("1.096.03-mac-rc6", config_get_previous_launcher_version());
  // The count is still the single save from the setter: the load found the current version and did
  // not rewrite the file.
  EXPECT_EQ(1, count(log_.text(), "Saving system config"));
}

// The speed limit is kept in the file at once and read back (in any of the
// texts a limit may be written as); a text that is no limit leaves
// downloads unlimited and says so.
TEST_F(LauncherConfigTest, TheSpeedLimitIsKeptAndReadBack) {
  config_set_download_speed_limit(256000);
  // The same value twice checks that an unchanged setting is not saved again.
  config_set_download_speed_limit(256000);
  EXPECT_EQ(written_file(0, 256000), read_file(config_file()));
  EXPECT_EQ(1, count(log_.text(), "Saving system config")) << "the same value again is not written";
  EXPECT_EQ(1, count(log_.text(), "Download speed limit: 256 kB/s.\n"));
  const struct {
    const char* text;
    int64_t limit;
    bool understood;
  } cases[] = {{"5M", 5000000, true}, {"0", 0, true}, {"500", 0, false}, {"fast", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The stale 1234 shows that each load replaces the limit, with 0 when the text is not
    // understood.
    download_speed_limit = 1234;
    quen_test::write_file(config_file(), std::string(kHeader) + "<launcher_config>\n  <download_speed_limit>" +
                                             c.text + "</download_speed_limit>\n</launcher_config>\n");
    // Only the log written after this offset belongs to the current case.
    const size_t before = log_.text().size();
    load_system_config();
    EXPECT_EQ(c.limit, config_get_download_speed_limit());
    EXPECT_EQ(c.understood ? 0 : 1,
              count(log_.text().substr(before), "The download speed limit '" + std::string(c.text) +
                                                    "' in launcher.cfg is not understood: downloads are not "
                                                    "limited.\n"));
  }
}

TEST_F(LauncherConfigTest, AnotherVersionIsRememberedAndTheFileRewritten) {
  quen_test::write_file(config_file(), std::string(kHeader) +
                                           "<launcher_config>\n  <beta_test_enable>1</beta_test_enable>\n"
                                           "  <launcher_version>1.0</launcher_version>\n</launcher_config>\n");
  load_system_config();
  EXPECT_EQ(1, config_get_beta_test_enable());
  // A different stored version is kept as the previous one, and the file is rewritten with the
  // current version and all fields in the standard layout.
  EXPECT_STREQ("1.0", config_get_previous_launcher_version());
  EXPECT_EQ(written_file(1), read_file(config_file()));
}

// Element names are compared by their first word, ignoring case; other
// elements are skipped, at the top level with a log line.
TEST_F(LauncherConfigTest, ReadsUpperCaseNamesAndSkipsOtherElements) {
  const std::string text = std::string(kHeader) +
                           "<other><deep>x</deep></other>\n"
                           "<LAUNCHER_CONFIG>\n"
                           "  <Unknown_Setting>7</Unknown_Setting>\n"
                           "  <BETA_TEST_ENABLE>2</BETA_TEST_ENABLE>\n"
                           "  <Launcher_Version>1.096.03-mac-rc6</Launcher_Version>\n"
                           "</LAUNCHER_CONFIG>\n";
  quen_test::write_file(config_file(), text);
  load_system_config();
  EXPECT_EQ(2, config_get_beta_test_enable()) << "any non-zero value is on";
  EXPECT_EQ(text, read_file(config_file())) << "the same version is not rewritten";
  // Only the unknown top-level element is logged; unknown children inside launcher_config are
  // skipped silently.
  EXPECT_EQ(1, count(log_.text(), "load_system_config_file() got unknown tag 'other'\n"));
  EXPECT_EQ(0, count(log_.text(), "Unknown_Setting"));
  config_set_beta_test_enable(0);
  // The next save writes the standard layout, dropping the unknown elements and the upper-case
  // names.
  EXPECT_EQ(written_file(0), read_file(config_file()));
}

TEST_F(LauncherConfigTest, SettingTheSameValueAgainDoesNotWrite) {
  config_set_beta_test_enable(1);
  config_set_beta_test_enable(1);
  EXPECT_EQ(1, count(log_.text(), "Saving system config"));
  config_set_beta_test_enable(0);
  config_set_beta_test_enable(0);
  EXPECT_EQ(2, count(log_.text(), "Saving system config"));
  EXPECT_EQ(written_file(0), read_file(config_file()));
}

TEST_F(LauncherConfigTest, ABadHeaderKeepsTheDefaultsAndRewritesTheFile) {
  beta_test_enable = 0;
  quen_test::write_file(config_file(),
                        "<?xml version=\"1.0\"?>\n<launcher_config>\n  <beta_test_enable>1</beta_test_enable>\n");
  load_system_config();
  // The header check fails before any element is read, so beta keeps its default of 0 and the file
  // is written anew.
  EXPECT_EQ(0, config_get_beta_test_enable());
  EXPECT_EQ(1, count(log_.text(), "Warning in load_system_config_file() - bad XML header, bailing.\n"));
  EXPECT_EQ(written_file(0), read_file(config_file()));
}

TEST_F(LauncherConfigTest, DamagedContentKeepsWhatWasReadBeforeIt) {
  quen_test::write_file(config_file(), std::string(kHeader) +
                                           "<launcher_config>\n  <beta_test_enable>3</beta_test_enable>\n"
                                           "  <launcher_version>1.0\tbroken");
  load_system_config();
  // The 3 read before the broken tail survives and is written back in a complete file.
  EXPECT_EQ(3, config_get_beta_test_enable());
  EXPECT_EQ(written_file(3), read_file(config_file()));
}

// A directory in the file's place reads as an empty file and cannot be
// replaced.
TEST_F(LauncherConfigTest, AFileThatCannotBeWrittenIsLogged) {
  // A directory at the file's own path makes the load find no valid header and the save unable to
  // write.
  ASSERT_TRUE(quen_test::make_dirs(config_file()));
  load_system_config();
  EXPECT_EQ(1, count(log_.text(), "Warning in load_system_config_file() - bad XML header, bailing.\n"));
  EXPECT_EQ(1, count(log_.text(), "Error in save_system_config_file(), unable to write to system config file '" +
                                      config_file() + "'.\n"));
  // A failed save must not leave a temporary file behind.
  EXPECT_FALSE(exists(config_file() + ".tmp"));
}

// A save that cannot complete leaves the old file as it was, with no
// temporary file behind.
TEST_F(LauncherConfigTest, AFailedSaveKeepsTheOldFile) {
  const std::string old_text = written_file(1);
  quen_test::write_file(config_file(), old_text);
  const std::string temporary = config_file() + ".tmp";

  // A directory at the temporary path makes opening the temporary file fail before the old file is
  // touched.
  ASSERT_TRUE(quen_test::make_dirs(temporary + "/x"));
  save_system_config();
  EXPECT_EQ(old_text, read_file(config_file()));
  EXPECT_EQ(1, count(log_.text(), "Unable to save system config - cannot open config file '" + config_file() + "'.\n"));
  // Removed so that the child's save below can create its own temporary file.
  quen_test::remove_tree(temporary);

  // No file of the child may grow beyond 64 bytes: the header fits, the
  // rest does not.
  int status = quen_test::run_in_child([] {
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 64, so the save cannot raise the limit back.
    struct rlimit limit = {64, 64};
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    save_system_config();
    return 0;
  });
  // A status of 0 shows that the failed save returned normally, without a crash.
  EXPECT_EQ(0, status);
  EXPECT_EQ(old_text, read_file(config_file()));
  // The partly written temporary file must be removed after the write fails.
  EXPECT_FALSE(exists(temporary));
}

}  // namespace
