#include "launcher_core/launcher_rollout_number.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/retry_pauses.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;

// The number is drawn once and kept; what the file holds decides whether
// it is believed or drawn again, and a damaged one is said in the log.
TEST(LauncherRolloutNumber, DrawnOnceKeptAndDrawnAgainWhenDamaged) {
  const std::string damaged = "The roll-out number in '%' was damaged: a new one was drawn.\n";
  const struct {
    const char* name;
    const char* held;  // null: no file
    bool link;         // a symbolic link to a file holding held
    int64_t number;
    bool drawn;
  } cases[] = {
      {"no file: drawn", nullptr, false, 999999, true},
      {"kept", "123456\n", false, 123456, false},
      {"zero kept", "0\n", false, 0, false},
      {"the highest kept", "999999\n", false, 999999, false},
      {"empty", "", false, 999999, true},
      {"no line feed", "123456", false, 999999, true},
      {"a leading zero", "0123\n", false, 999999, true},
      {"out of range", "1000000\n", false, 999999, true},
      {"a sign", "-1\n", false, 999999, true},
      {"two lines", "12\n34\n", false, 999999, true},
      {"too long", "123456789012\n", false, 999999, true},
      {"a link to a good file", "123456\n", true, 999999, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("rollout_number.txt");
    if (c.held && c.link) {
      dir.write("elsewhere", c.held);
      ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
    } else if (c.held) {
      dir.write("rollout_number.txt", c.held);
    }
    quen_test::ChosenRandomEnv env(true);
    LogCapture log;
    EXPECT_EQ(c.number, launcher_rollout_number(path.c_str(), &env));
    EXPECT_EQ(c.drawn ? 1u : 0u, env.bounds().size());
    EXPECT_EQ(std::to_string(c.number) + "\n", read_file(path));
    const bool said = c.drawn && c.held;
    std::string line = damaged;
    line.replace(line.find('%'), 1, path);
    EXPECT_EQ(said ? line : "", log.text());
    struct stat info;
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    if (c.drawn) {
      EXPECT_EQ(0600u, info.st_mode & 0777);
    }
    if (c.link) {
      EXPECT_EQ("123456\n", read_file(dir.file("elsewhere"))) << "written through the link";
    }
  }
  // Drawn evenly over the whole range.
  quen_test::ChosenRandomEnv env(true);
  TempDir dir;
  ASSERT_EQ(999999, launcher_rollout_number(dir.file("n").c_str(), &env));
  EXPECT_EQ(std::vector<uint64_t>{1000000}, env.bounds());
}

// A number that cannot be kept holds for the run, and the log says so.
TEST(LauncherRolloutNumber, ANumberThatCannotBeKeptHoldsForTheRun) {
  quen_test::ChosenRandomEnv env(false);
  LogCapture log;
  TempDir dir;
  const std::string path = dir.file("missing/rollout_number.txt");
  EXPECT_EQ(0, launcher_rollout_number(path.c_str(), &env));
  EXPECT_EQ("The roll-out number could not be kept in '" + path +
                "' (No such file or directory): it holds for this run only.\n",
            log.text());
}

}  // namespace
