// The command line: each option's effect, log lines and terminal output,
// the help text, and unknown options, against a fresh configuration directory.

#include "launcher/launcher_command_line.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_core/quen_string.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The help for the executable name the cases use.
std::string help_text() {
  Buffer text;
  launcher_help_text("/opt/tessel_launcher", &text);
  return text.text;
}

TEST(LauncherCommandLine, HelpShowsTheSyntaxAndEveryOption) {
  const std::string help = help_text();
  // A result of 0 from find means the syntax block opens the help, not just that it appears
  // somewhere in it.
  EXPECT_EQ(0u, help.find("Syntax:\n/opt/tessel_launcher [-h] [-b] [-u] [-v] [--limit-rate RATE]\n\nOptions are:\n"))
      << help;
  for (const char* option : {"-h", "-b", "-u", "-v"}) {
    EXPECT_THAT(help, HasSubstr(std::string("\n  ") + option + "   - "));
  }
  EXPECT_THAT(help, HasSubstr("\n  --limit-rate RATE\n       - download at most RATE bytes a second"));
  // The help ends with an empty line, so its last two characters are both newlines.
  EXPECT_EQ("\n\n", help.substr(help.size() - 2));
}

// The start of the refusal for a bad rate; each case appends the refused argument and "'.\n", so a
// missing argument shows as ''.
const char kRateRefused[] =
    "Sorry, '--limit-rate' takes a speed in bytes a second, from 1000 to 10000000000 (256k, 5M), or 0 for no limit; "
    "not '";

// A result of 1 lets the launcher go on, 0 means the help ended the work, and -1 means an option
// was refused. Options after either end are not applied: in "-b --help -u" beta stays 1, and in
// "-bx -b" it stays 0. The cases expect launcher.cfg to be written only when beta mode or the
// limit changes: "-u" with beta already 0 and a rate of 0 write nothing. "--limit-rate -b" takes
// "-b" as the rate and refuses it.
TEST(LauncherCommandLine, OptionsTakeEffectInOrderUntilOneEndsTheWork) {
  struct Case {
    std::vector<const char*> args;  // After the executable name.
    int beta_before;
    int result;
    int beta_after;
    int verbose_after;
    bool config_written;
    std::string log;  // After the executable name line.
    // Left at 0 by every case that sets no rate.
    int64_t speed_limit_after = 0;
  } cases[] = {
      {{}, 1, 1, 1, 0, false, ""},
      {{"-b"}, 0, 1, 1, 0, true, "Forcing beta test mode.\n"},
      {{"-B"}, 0, 1, 1, 0, true, "Forcing beta test mode.\n"},
      {{"--BETA"}, 0, 1, 1, 0, true, "Forcing beta test mode.\n"},
      {{"-u"}, 0, 1, 0, 0, false, "Forcing non-beta test mode.\n"},
      {{"--unbeta"}, 1, 1, 0, 0, true, "Forcing non-beta test mode.\n"},
      {{"-v"}, 0, 1, 0, 1, false, "Setting verbose printing mode.\n"},
      {{"--Verbose", "-b"}, 0, 1, 1, 1, true, "Setting verbose printing mode.\nForcing beta test mode.\n"},
      {{"-h"}, 0, 0, 0, 0, false, help_text()},
      {{"-b", "--help", "-u"}, 0, 0, 1, 0, true, std::string("Forcing beta test mode.\n") + help_text()},
      {{"-bx", "-b"}, 0, -1, 0, 0, false, "Sorry, unknown command line option '-bx'.  Use '-h' for a list.\n"},
      {{"-v", "beta"}, 0, -1, 0, 1, false,
       "Setting verbose printing mode.\nSorry, unknown command line option 'beta'.  Use '-h' for a list.\n"},
      {{""}, 0, -1, 0, 0, false, "Sorry, unknown command line option ''.  Use '-h' for a list.\n"},
      {{"--limit-rate", "256k", "-b"}, 0, 1, 1, 0, true, "Download speed limit: 256 kB/s.\nForcing beta test mode.\n",
       256000},
      {{"--LIMIT-RATE", "5000000"}, 0, 1, 0, 0, true, "Download speed limit: 5 MB/s.\n", 5000000},
      {{"--limit-rate", "0"}, 0, 1, 0, 0, false, ""},
      {{"--limit-rate"}, 0, -1, 0, 0, false, std::string(kRateRefused) + "'.\n"},
      {{"--limit-rate", "fast", "-b"}, 0, -1, 0, 0, false, std::string(kRateRefused) + "fast'.\n"},
      {{"--limit-rate", "-b"}, 0, -1, 0, 0, false, std::string(kRateRefused) + "-b'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // Each case gets a new HOME, so the configuration directory and launcher.cfg start out absent
    // and config_written sees only this case's writes.
    quen_test::TempDir home;
    quen_test::ScopedEnv home_variable("HOME", home.path().c_str());
    ASSERT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
    const std::string config_file = std::string(quen_client_get_config_directory_path()) + "/launcher.cfg";
    // The flags are process-wide and the previous case changed them, so each is set back before
    // the call.
    beta_test_enable = c.beta_before;
    download_speed_limit = 0;
    downloader_verbose_level = 0;
    wxArrayString args;
    args.Add("/opt/tessel_launcher");
    for (const char* arg : c.args) args.Add(arg);
    std::string log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      quen_test::LogCapture capture(1);
      EXPECT_EQ(c.result, launcher_handle_command_line(args));
      log = capture.text();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The help goes to the standard output too, an unknown option's line
    // (the last one logged) to the standard error.
    EXPECT_EQ(c.result == 0 ? help_text() : "", out);
    // rfind picks the refusal line, which is logged last, so in "-v beta" the verbose line is left
    // out; only that line reaches the standard error.
    EXPECT_EQ(c.result == -1 ? c.log.substr(c.log.rfind("Sorry")) : "", err);
    EXPECT_EQ(c.beta_after, config_get_beta_test_enable());
    EXPECT_EQ(c.verbose_after, downloader_verbose_level);
    EXPECT_EQ(c.speed_limit_after, config_get_download_speed_limit());
    EXPECT_EQ(c.config_written, !quen_test::read_file(config_file).empty());
    // HasSubstr allows log lines before the executable name, but the case's lines must follow it
    // directly.
    EXPECT_THAT(log, HasSubstr("Executable name '/opt/tessel_launcher'.\n" + c.log));
  }
}

// Arguments reach the log as plain ASCII.
TEST(LauncherCommandLine, ArgumentsAreLoggedAsAscii) {
  wxArrayString args;
  args.Add(wxString::FromUTF8("/opt/caf\xc3\xa9"));
  // The accented letter is expected to become a plain 'e', so "-é" is logged as the unknown option
  // '-e' and the call returns -1.
  args.Add(wxString::FromUTF8("-\xc3\xa9"));
  quen_test::LogCapture capture(1);
  EXPECT_EQ(-1, launcher_handle_command_line(args));
  EXPECT_THAT(capture.text(), HasSubstr("Executable name '/opt/cafe'.\n"));
  EXPECT_THAT(capture.text(), HasSubstr("option '-e'."));
  EXPECT_THAT(capture.text(), Not(HasSubstr("\xc3")));
}

}  // namespace
