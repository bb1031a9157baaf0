/*
 * The file that keeps withdrawn releases between runs is checked here. A write keeps only a plan's
 * withdrawal lines, sorted by name, in a file of mode 0600, and a read gives them back as a plan.
 * A write that would not change the text leaves the file alone. Any other content, a file over the
 * size limit or a link makes the read report damaged with an empty plan, and a write at a link's
 * name replaces the link.
 */
#include "launcher_core/launcher_withdrawn_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/release_plan.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::plan_of;
using quen_test::read_file;
using quen_test::TempDir;
using read_result = launcher_withdrawn_record_read_result;

// The record keeps the withdrawals of a plan, not its roll-outs, and reads
// back what it keeps.
TEST(LauncherWithdrawnRecord, KeepsTheWithdrawalsOfAPlan) {
  TempDir dir;
  const std::string path = dir.file("withdrawn_releases.txt");
  update_release_plan read;
  // A missing file reads as none.
  EXPECT_EQ(read_result::none, launcher_withdrawn_record_read(path.c_str(), &read));

  ASSERT_EQ(1, launcher_withdrawn_record_write(
                   path.c_str(), plan_of({"#rollout c_1.099 1800000000 3", "#withdrawn c_1.098", "#withdrawn c_1.090"})));
  // The withdrawals come out as 1.090 then 1.098, against their order in the plan, and the
  // roll-out line is dropped.
  EXPECT_EQ("#withdrawn c_1.090\n#withdrawn c_1.098\n", read_file(path));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(read_result::ok, launcher_withdrawn_record_read(path.c_str(), &read));
  EXPECT_EQ("#withdrawn c_1.090\n#withdrawn c_1.098\n", read.text());

  // The same word again leaves the file as it is; a plan without
  // withdrawals empties it.
  const ino_t kept = info.st_ino;
  ASSERT_EQ(1, launcher_withdrawn_record_write(path.c_str(), plan_of({"#withdrawn c_1.098", "#withdrawn c_1.090"})));
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // The same inode after writing the same withdrawals in another order shows the file was not
  // replaced by a new one.
  EXPECT_EQ(kept, info.st_ino);
  ASSERT_EQ(1, launcher_withdrawn_record_write(path.c_str(), plan_of({"#rollout c_1.099 1800000000 3"})));
  // A plan without withdrawals leaves an empty file, which reads ok with no entries rather than as
  // none or damaged.
  EXPECT_EQ("", read_file(path));
  ASSERT_EQ(read_result::ok, launcher_withdrawn_record_read(path.c_str(), &read));
  EXPECT_EQ(0u, read.size());
}

// Anything but withdrawal lines is a damaged record, which withdraws
// nothing; a link is never read nor written through.
TEST(LauncherWithdrawnRecord, AnythingElseIsDamaged) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no line feed", "#withdrawn c_1.098"},
      {"an empty line", "#withdrawn c_1.098\n\n"},
      {"a roll-out line", "#withdrawn c_1.098\n#rollout c_1.099 1800000000 3\n"},
      {"a name", "c_1.098\n"},
      {"a malformed withdrawal", "#withdrawn ../c\n"},
      {"too long", std::string(launcher_withdrawn_record_most_bytes + 1, '\n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("record", c.text);
    update_release_plan read = plan_of({"#withdrawn stale"});
    EXPECT_EQ(read_result::damaged, launcher_withdrawn_record_read(dir.file("record").c_str(), &read));
    // The stale entry the plan came in with is gone, so a damaged read empties the plan rather
    // than leaving it.
    EXPECT_EQ(0u, read.size());
  }
  TempDir dir;
  dir.write("elsewhere", "#withdrawn c_1.098\n");
  const std::string path = dir.file("record");
  ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
  update_release_plan read;
  EXPECT_EQ(read_result::damaged, launcher_withdrawn_record_read(path.c_str(), &read));
  ASSERT_EQ(1, launcher_withdrawn_record_write(path.c_str(), plan_of({"#withdrawn c_1.097"})));
  // The link's target keeps its text while the path now holds the new withdrawal.
  EXPECT_EQ("#withdrawn c_1.098\n", read_file(dir.file("elsewhere")));
  EXPECT_EQ("#withdrawn c_1.097\n", read_file(path));
}

}  // namespace
