/*
 * Withdrawn client releases are handled in two steps: the update run keeps a believed plan's
 * withdrawal lines in a record file and words a notice for the player, and the boot reads that
 * record and takes each withdrawn installed client out of the local manifest and the executables
 * folder. ConfigDir builds the configuration directory both steps work on, one file per client
 * with a manifest line for each. The run's cases check the notice, the record's text and that no
 * client file goes. The boot's cases check what is removed, what is logged and what the returned
 * record knows.
 */
#include "launcher_core/launcher_withdrawal.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_withdrawn_record.h"
#include "tests/support/log_capture.h"
#include "tests/support/release_plan.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::LogCapture;
using quen_test::plan_of;
using quen_test::read_file;
using quen_test::TempDir;

// Every client's manifest line carries this same 64-character hash.
const std::string kHash(64, 'a');

// A configuration directory whose local manifest lists clients, each with
// its file.
class ConfigDir {
 public:
  explicit ConfigDir(const std::vector<std::string>& clients) {
    // The manifest opens with a comment and an empty line, so the boot reads past both before any
    // entry.
    std::string manifest = "# local manifest\n\n";
    for (const std::string& name : clients) {
      dir_.write("executables/" + name, "client");
      // The size 6 is the length of the text "client" written as the file.
      manifest += kHash + " 6 " + name + "\n";
    }
    dir_.write("executables/update_manifest.lst", manifest);
  }
  std::string record() const { return dir_.file("withdrawn_releases.txt"); }
  std::string manifest() const { return dir_.file("executables/update_manifest.lst"); }
  std::string executables() const { return dir_.file("executables"); }
  bool has(const std::string& name) const {
    struct stat info;
    // stat follows links and only tells whether something exists under the name.
    return stat((executables() + "/" + name).c_str(), &info) == 0;
  }
  TempDir& dir() { return dir_; }

 private:
  TempDir dir_;
};

// A believed manifest's withdrawals are kept; the notice names an
// installed client among them, or counts them.
TEST(LauncherWithdrawal, TheRunKeepsTheWordAndWordsTheNotice) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string notice;
  } cases[] = {
      {"none withdrawn", {}, ""},
      {"one not installed", {"#withdrawn c_1.099"}, ""},
      {"one installed", {"#withdrawn c_1.098", "#withdrawn c_1.099"},
       "Release c_1.098 was withdrawn by the operators: it will not start again."},
      {"two installed", {"#withdrawn c_1.098", "#withdrawn c_1.097"},
       "2 installed releases were withdrawn by the operators: they will not start again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigDir config({"c_1.098", "c_1.097"});
    Buffer notice;
    // The notice starts with other text; the expected values show the run replaces it, and leaves
    // it empty when no installed client is withdrawn.
    notice.append("left from before");
    LogCapture log;
    launcher_keep_withdrawals(plan_of(c.lines), config.record().c_str(), config.manifest().c_str(), &notice);
    EXPECT_EQ(c.notice, notice.text);
    // The record holds the plan's own text whether or not a withdrawn name is installed.
    EXPECT_EQ(plan_of(c.lines).text(), read_file(config.record()));
    EXPECT_TRUE(config.has("c_1.098")) << "the run removes nothing";
    EXPECT_EQ("", log.text());
  }
  ConfigDir config({"c_1.098"});
  Buffer notice;
  LogCapture log;
  // The folder "missing" is never made, so writing the record fails with ENOENT; the run logs that
  // but still words the notice.
  const std::string unwritable = config.dir().file("missing/withdrawn_releases.txt");
  launcher_keep_withdrawals(plan_of({"#withdrawn c_1.098"}), unwritable.c_str(), config.manifest().c_str(), &notice);
  EXPECT_EQ("The record of withdrawn releases '" + unwritable + "' could not be written (No such file or directory).\n",
            log.text());
  EXPECT_STREQ("Release c_1.098 was withdrawn by the operators: it will not start again.", notice.text);
}

// The boot removes each withdrawn client the record names from the local
// manifest and the folder, and says so; an untrusted folder is left as it
// is; a damaged record withdraws nothing and says so.
TEST(LauncherWithdrawal, TheBootRemovesWithdrawnClients) {
  const std::string removed = "Release 'c_1.098' was withdrawn by the operators: it is removed and not booted.\n";
  const struct {
    const char* name;
    std::string record;  // empty: none
    bool remove;
    std::vector<std::string> installed;
    bool known;  // the record withdraws c_1.098
    std::string log;
  } cases[] = {
      {"no record", "", true, {}, false, ""},
      {"withdrawn and installed", "#withdrawn c_1.098\n#withdrawn c_1.050\n", true, {"c_1.098"}, true, removed},
      {"an untrusted folder", "#withdrawn c_1.098\n", false, {}, true, ""},
      {"damaged", "#withdrawn c_1.098", true, {}, false,
       "The record of withdrawn releases '%' is damaged: it is ignored until the update server's list replaces "
       "it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigDir config({"c_1.098", "c_1.097"});
    // An empty text here means no record file at all, not an empty one.
    if (!c.record.empty()) config.dir().write("withdrawn_releases.txt", c.record);
    LogCapture log;
    // With remove false, as in the untrusted folder case, nothing is removed or reported as
    // installed, yet the returned record still knows c_1.098.
    const launcher_withdrawn_clients found = launcher_withdraw_at_boot(
        config.record().c_str(), config.manifest().c_str(), config.executables().c_str(), c.remove);
    EXPECT_EQ(c.installed, found.installed);
    std::string line = c.log;
    // The '%' in the expected line marks where the record's path goes, known only once the
    // temporary directory exists.
    if (line.find('%') != std::string::npos) line.replace(line.find('%'), 1, config.record());
    EXPECT_EQ(line, log.text());
    const bool gone = !c.installed.empty();
    EXPECT_EQ(!gone, config.has("c_1.098"));
    // Only c_1.098 is ever withdrawn here, so c_1.097's file and manifest line stay in every case.
    EXPECT_TRUE(config.has("c_1.097"));
    const std::string manifest = read_file(config.manifest());
    EXPECT_EQ(!gone, manifest.find(" c_1.098\n") != std::string::npos) << manifest;
    EXPECT_NE(std::string::npos, manifest.find(" c_1.097\n")) << manifest;
    // The damaged record lacks its final line feed, so the returned record knows nothing of
    // c_1.098.
    EXPECT_EQ(c.known, found.record.is_withdrawn("c_1.098"));
  }
}

}  // namespace
