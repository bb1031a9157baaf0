// The launcher's update of itself: the choice of the newer build as plain
// logic, then the run end to end against nginx on a loopback port serving
// a tree made by the real tessel_publish --launchers, signed with the test
// keys. The launcher here trusts the first key and runs as version 1.096.

#include "launcher_core/launcher_self_update.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_build_check.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "tests/support/gzip_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/retry_pauses.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_program.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::read_file;

const char kOwn[] = "tessel_launcher_1.096";
const char kNext[] = "tessel_launcher_1.098";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole text of a gzip file.
std::string inflated(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::string text;
  char block[4096];
  for (int got; file && (got = gzread(file, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
  if (file) gzclose(file);
  return text;
}

TEST(LauncherNewerBuildTest, TheGreatestNameAfterTheOwnOne) {
  const struct {
    std::vector<const char*> published;
    const char* own;
    const char* chosen;  // null: none
  } cases[] = {
      {{"tessel_launcher_1.095", "tessel_launcher_1.098", "tessel_launcher_1.097"}, kOwn, kNext},
      {{"tessel_launcher_1.095", kOwn}, kOwn, nullptr},
      {{}, kOwn, nullptr},
      {{"tessel_launcher_1.0961"}, kOwn, "tessel_launcher_1.0961"},  // byte order, not numbers
      {{"tessel_launcher_1.097"}, "tessel_launcher_1.1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    mzu_entry_arena entries;
    for (const char* name : c.published) ASSERT_EQ(1, entries.append("0123456789abcdef0123", 20, 7, name));
    mzu_file_manifest_entry chosen;
    EXPECT_EQ(c.chosen != nullptr, launcher_newer_build(entries, c.own, &chosen));
    if (c.chosen) {
      EXPECT_STREQ(c.chosen, chosen.name);
    }
  }
}

// The main window as the run sees it: nothing is asserted about it here.
struct Window : launcher_progress_display {
  void show_progress_percent(double) override {}
  void show_download_status(const std::string&) override {}
};

class LauncherSelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    downloader_verbose_level = 0;
    keys_ = read_file(quen_test::update_test_key("first.pub"));
    ASSERT_TRUE(quen_test::make_dirs(published()));
  }

  std::string published() const { return www_.file("downloads/tessel_v3"); }
  std::string builds() const { return home_.file("launchers"); }
  std::string build_file(const std::string& name) const { return builds() + "/" + name + "/" + name; }
  std::string trial_record(const std::string& name) const {
    return builds() + "/" + name + "/" + launcher_trial_record_name;
  }
  std::string access_log() const { return read_file(logs_.file("access.log")); }

  // Publishes launcher builds of the names given (each its own bytes,
  // bigger than a page) with the tool and the key, with more options.
  void publish(const std::vector<std::string>& names, const char* key = "first.pem",
               const std::vector<std::string>& more = {"--launchers"}, char fill = 'x') {
    quen_test::remove_tree(source_.file("builds"));
    for (const std::string& name : names) source_.write("builds/" + name, name + std::string(20000, fill) + "\n");
    std::vector<std::string> args = more;
    args.insert(args.end(), {"--key", quen_test::update_test_key(key), source_.file("builds"), published()});
    quen_test::ToolRun run = quen_test::run_tool("tessel_publish", args);
    ASSERT_EQ(0, run.status) << run.output;
  }

  void serve() { ASSERT_TRUE(nginx_.start(www_.path(), "access_log " + logs_.file("access.log") + ";")); }

  launcher_self_update_result run(const std::string& keys,
                                  update_run_result clients_result = update_run_result::done) {
    launcher_run_log log(&window_, &env_);
    std::vector<update_server_address> servers(1);
    servers[0].host = "127.0.0.1";
    servers[0].port = nginx_.port();
    launcher_self_update_settings self;
    self.keys_text = keys.c_str();
    self.own_name = kOwn;
    self.config_dir = home_.path().c_str();
    serial_ = home_.file("launcher_serial.txt");
    serial_key_ = home_.file("launcher_serial_key.txt");
    self.serial_path = serial_.c_str();
    self.serial_key_path = serial_key_.c_str();
    self.clients_result = clients_result;
    return run_launcher_self_update(log, &env_, servers, nullptr, update_root_path, self);
  }
  launcher_self_update_result run() { return run(keys_); }

  quen_test::InstantEnv env_;
  quen_test::TempDir home_;
  quen_test::TempDir source_;
  quen_test::TempDir www_;
  quen_test::TempDir logs_;
  quen_test::NginxServer nginx_;
  Window window_;
  std::string keys_;
  std::string serial_;
  std::string serial_key_;
};

// The newest build lands in a private folder of its own with its entry;
// the next run finds it there and fetches nothing; bytes that no longer
// match are fetched again.
TEST_F(LauncherSelfUpdateTest, ANewerBuildIsDownloadedIntoItsOwnFolderOnce) {
  publish({"tessel_launcher_1.095", kOwn, "tessel_launcher_1.097", kNext});
  serve();
  {
    quen_test::LogCapture log;
    EXPECT_EQ(launcher_self_update_result::downloaded, run());
    EXPECT_TRUE(contains(log.text(), "Newer launcher tessel_launcher_1.098 downloaded: it runs at the next start.\n"))
        << log.text();
  }
  EXPECT_EQ(read_file(published() + "/" + kNext), read_file(build_file(kNext)));
  EXPECT_TRUE(contains(read_file(builds() + "/" + kNext + "/update_manifest.lst"), std::string(" ") + kNext + "\n"));
  for (const std::string& folder : {builds(), builds() + "/" + kNext}) {
    struct stat info;
    ASSERT_EQ(0, lstat(folder.c_str(), &info)) << folder;
    EXPECT_EQ(0700u, info.st_mode & 0777) << folder;
  }
  EXPECT_EQ(std::vector<std::string>{kNext}, quen_test::directory_names(builds()));
  EXPECT_EQ("1\n", read_file(serial_));
  manifest_public_key key;
  ASSERT_EQ(1, manifest_trusted_keys_parse(keys_.c_str(), &key, 1));
  EXPECT_EQ(std::string(key.id) + " 1\n", read_file(serial_key_));

  const std::string build_request = std::string("GET ") + update_root_path + "/" + kNext;
  {
    quen_test::LogCapture log;
    const size_t requests = access_log().size();
    EXPECT_EQ(launcher_self_update_result::up_to_date, run());
    EXPECT_TRUE(contains(log.text(), "The newest launcher tessel_launcher_1.098 is downloaded already.\n"))
        << log.text();
    EXPECT_FALSE(contains(access_log().substr(requests), build_request)) << access_log();
  }
  // The same bytes fetched again keep their trial record.
  std::string damaged = read_file(build_file(kNext));
  damaged[0] = 'X';
  ASSERT_TRUE(quen_test::write_file(build_file(kNext), damaged));
  ASSERT_TRUE(quen_test::write_file(trial_record(kNext), "tries=1 trusted=1\n"));
  EXPECT_EQ(launcher_self_update_result::downloaded, run());
  EXPECT_EQ(read_file(published() + "/" + kNext), read_file(build_file(kNext)));
  EXPECT_EQ("tries=1 trusted=1\n", read_file(trial_record(kNext)));
}

// A build published again under the same name with other bytes starts a
// new trial record: the old one goes before the download, with the entry
// of the old bytes, so that no start runs them under a fresh record while
// the new ones are on their way (here the new ones never arrive).
TEST_F(LauncherSelfUpdateTest, OtherBytesUnderTheSameNameStartANewTrialRecord) {
  publish({kNext});
  serve();
  ASSERT_EQ(launcher_self_update_result::downloaded, run());
  ASSERT_TRUE(quen_test::write_file(trial_record(kNext), "tries=1 trusted=1\n"));

  publish({kNext}, "first.pem", {"--launchers"}, 'y');
  const std::string served = read_file(published() + "/" + kNext);
  ASSERT_EQ(0, unlink((published() + "/" + kNext).c_str()));
  EXPECT_EQ(launcher_self_update_result::failed, run());
  EXPECT_FALSE(quen_test::path_exists(trial_record(kNext)));
  const launcher_boot_candidate old_bytes = launcher_check_build(home_.path().c_str(), kNext, nullptr, nullptr);
  if (old_bytes.fd >= 0) close(old_bytes.fd);
  EXPECT_NE(launcher_boot_check::ok, old_bytes.check);

  ASSERT_TRUE(quen_test::write_file(published() + "/" + kNext, served));
  EXPECT_EQ(launcher_self_update_result::downloaded, run());
  EXPECT_EQ(served, read_file(build_file(kNext)));
  EXPECT_FALSE(quen_test::path_exists(trial_record(kNext)));
}

// A server that publishes only the clients' manifest, as every operator
// did before launcher builds existed: one plain line and nothing else.
TEST_F(LauncherSelfUpdateTest, AServerWithoutLauncherBuildsIsOnePlainLine) {
  publish({"tessel_client_1.096"}, "first.pem", {});
  serve();
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::not_published, run());
  EXPECT_EQ("No launcher builds are published on http://127.0.0.1:" + std::to_string(nginx_.port()) + ".\n",
            log.text());
  EXPECT_FALSE(quen_test::path_exists(builds()));
}

TEST_F(LauncherSelfUpdateTest, NothingIsDownloadedWhenTheOwnBuildIsTheNewest) {
  publish({"tessel_launcher_1.095", kOwn});
  serve();
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::up_to_date, run());
  EXPECT_TRUE(contains(log.text(), "No newer launcher than this one (tessel_launcher_1.096) is published.\n"))
      << log.text();
  EXPECT_FALSE(quen_test::path_exists(builds()));
}

// Manifests that must not be believed: nothing is downloaded and the
// trust policy's sentence is logged.
TEST_F(LauncherSelfUpdateTest, AManifestThatCannotBeTrustedIsRefused) {
  const std::string list = published() + "/" + update_launcher_manifest_name;
  const struct {
    const char* what;
    manifest_signature_result verdict;
    std::function<void()> make;
  } cases[] = {
      {"signed with another key", MANIFEST_SIGNATURE_UNKNOWN_KEY, [&] { publish({kNext}, "second.pem"); }},
      {"altered after signing", MANIFEST_SIGNATURE_BAD_SIGNATURE,
       [&] {
         publish({kNext});
         std::string text = inflated(list);
         const size_t at = text.find(" " + std::string(kNext));
         ASSERT_NE(std::string::npos, at);
         text[at - 1] = text[at - 1] == '1' ? '2' : '1';  // the size's last digit
         ASSERT_TRUE(quen_test::write_file(list, quen_test::compress_text(text)));
       }},
      {"the clients' manifest under the launchers' name", MANIFEST_SIGNATURE_OTHER_MANIFEST,
       [&] {
         publish({kNext}, "first.pem", {});
         ASSERT_TRUE(quen_test::write_file(list, read_file(published() + "/" + update_manifest_name)));
       }},
      {"an older manifest replayed", MANIFEST_SIGNATURE_ROLLED_BACK,
       [&] {
         publish({"tessel_launcher_1.097"});
         const std::string older = read_file(list);
         publish({"tessel_launcher_1.097", kNext});
         ASSERT_EQ(launcher_self_update_result::downloaded, run());
         ASSERT_TRUE(quen_test::write_file(list, older));
         quen_test::remove_tree(builds());
       }},
  };
  serve();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quen_test::remove_tree(published());
    quen_test::remove_tree(builds());
    unlink(serial_.c_str());
    unlink(serial_key_.c_str());
    ASSERT_TRUE(quen_test::make_dirs(published()));
    c.make();
    const std::string serial_before = read_file(serial_);
    quen_test::LogCapture log;
    EXPECT_EQ(launcher_self_update_result::refused, run());
    const std::string refusal =
        std::string("The list of launchers was refused: ") + manifest_signature_sentence(c.verdict) + "\n";
    EXPECT_TRUE(contains(log.text(), refusal)) << log.text();
    EXPECT_FALSE(quen_test::path_exists(builds()));
    EXPECT_EQ(serial_before, read_file(serial_));
  }
}

// The update run repairs a launchers folder of the player's that others
// may write, as the start does, and downloads into it; one that is not the
// player's (here a link to a folder elsewhere) gets nothing.
TEST_F(LauncherSelfUpdateTest, AnOpenLaunchersFolderIsRepairedAForeignOneGetsNothing) {
  publish({kNext});
  serve();
  ASSERT_TRUE(quen_test::make_dirs(builds()));
  ASSERT_EQ(0, chmod(builds().c_str(), 0777));
  {
    quen_test::LogCapture log;
    EXPECT_EQ(launcher_self_update_result::downloaded, run());
    EXPECT_TRUE(contains(log.text(), "'" + builds() + "' was writable by other users; its mode is now 0700."))
        << log.text();
  }
  struct stat info;
  ASSERT_EQ(0, lstat(builds().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);

  quen_test::remove_tree(builds());
  quen_test::TempDir elsewhere;
  ASSERT_EQ(0, symlink(elsewhere.path().c_str(), builds().c_str()));
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::failed, run());
  EXPECT_TRUE(contains(log.text(), "The launchers folder '" + builds() +
                                       "' is not a folder of this user's: no newer launcher is downloaded.\n"))
      << log.text();
  EXPECT_TRUE(quen_test::directory_names(elsewhere.path()).empty());
}

// A disk that fills during the download leaves no build in the folder and
// no entry for it.
TEST_F(LauncherSelfUpdateTest, AFullDiskLeavesNoHalfInstalledBuild) {
  ASSERT_TRUE(quen_test::make_dirs(builds()));
  quen_test::SmallDisk disk(builds(), 16);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  publish({kNext});
  serve();
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::failed, run());
  EXPECT_TRUE(contains(log.text(), "The newer launcher tessel_launcher_1.098 could not be ")) << log.text();
  EXPECT_FALSE(quen_test::path_exists(build_file(kNext)));
  EXPECT_FALSE(contains(read_file(builds() + "/" + kNext + "/update_manifest.lst"), kNext));
}

// A launcher built without keys says so and asks the server for nothing.
TEST_F(LauncherSelfUpdateTest, ABuildWithoutKeysFetchesNothing) {
  publish({kNext});
  serve();
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::unsigned_build, run(""));
  EXPECT_EQ("This launcher was built without update keys, so it does not update itself.\n", log.text());
  EXPECT_FALSE(contains(access_log(), update_launcher_manifest_name)) << access_log();
  EXPECT_FALSE(quen_test::path_exists(builds()));
}

// When the clients' run of the same update reached no server, the
// launcher manifest is not asked for: its retries would only delay the
// boot; nor when that run found a newer launcher has taken over the
// updates.
TEST_F(LauncherSelfUpdateTest, NothingIsAskedForWhenTheClientsRunReachedNoServerOrWasSuperseded) {
  publish({kNext});
  serve();
  const struct {
    update_run_result clients;
    const char* line;
  } cases[] = {
      {update_run_result::server_unreachable,
       "The update server could not be reached, so no newer launcher is looked for this time.\n"},
      {update_run_result::keys_superseded,
       "A newer launcher has taken over the updates, so this launcher looks for no newer one.\n"},
  };
  for (const auto& c : cases) {
    quen_test::LogCapture log;
    EXPECT_EQ(launcher_self_update_result::not_asked, run(keys_, c.clients));
    EXPECT_EQ(c.line, log.text());
  }
  EXPECT_FALSE(contains(access_log(), update_launcher_manifest_name)) << access_log();
}

// The launcher manifest's own key record says a newer launcher has taken
// over (it accepted a list signed with a key this one does not know):
// nothing is asked of the server.
TEST_F(LauncherSelfUpdateTest, ARecordOfANewerLaunchersKeyAsksForNothing) {
  publish({kNext});
  serve();
  home_.write("launcher_serial.txt", "5\n");
  home_.write("launcher_serial_key.txt", "0123456789abcdef 5\n");
  quen_test::LogCapture log;
  EXPECT_EQ(launcher_self_update_result::not_asked, run());
  EXPECT_TRUE(contains(log.text(), "holds serials of key 0123456789abcdef")) << log.text();
  EXPECT_EQ("", access_log());
  EXPECT_FALSE(quen_test::path_exists(builds()));
}

}  // namespace
