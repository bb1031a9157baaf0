// Whole-program tests of an interrupted download. A launcher killed
// outright (SIGKILL) in the middle of a download leaves its bytes, and the
// next start asks nginx for the rest only. And a relay written for the
// test (tests/support/cutting_relay.h) stands between the launcher and
// nginx and cuts the new client's download at about half, then closes
// every further request for it. The launcher boots the client it has and
// keeps the bytes; started again, straight against nginx, it asks for the
// rest only (nginx's access log shows what was sent), or, when the file
// changed on the server meanwhile, gets it whole; either way it boots the
// new client.

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/cutting_relay.h"
#include "tests/support/eventually.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;
using quen_test::write_file;

const char kNew[] = "tessel_client_1.096";
// Makes the new client large enough for a cut well inside its body.
const size_t kPadding = 1 << 20;

std::string file_path() { return std::string(quen_test::kUpdateRootPath) + "/" + kNew; }

// Status and body bytes of each request for the new client in nginx's
// access log (combined format) at path.
std::vector<std::pair<int, long>> served_from(const std::string& path) {
  std::vector<std::pair<int, long>> found;
  std::istringstream lines(read_file(path));
  const std::string request = "\"GET " + file_path() + " HTTP/1.1\" ";
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(request);
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + request.size()));
    int status = 0;
    long bytes = -1;
    fields >> status >> bytes;
    found.push_back({status, bytes});
  }
  return found;
}

// Killed with no chance to clean up at about two thirds of the new client
// (nginx sends it slowly), the launcher leaves the bytes; started again it
// gets the rest only (a 206 of the missing bytes) and boots the new client.
class KilledLauncherTest : public quen_test::LauncherHarness {};

TEST_F(KilledLauncherTest, ADownloadKilledOutrightIsContinuedByTheNextStart) {
  install({"tessel_client_1.095"});
  publish({kNew}, kPadding);
  serve("limit_rate 256k; access_log " + dir().file("served.log") + ";");
  const long size = published_entry(kNew).size;
  const std::string partial = config("executables/download.partial");
  ChildProcess launcher;
  start(&launcher);
  struct stat info;
  EXPECT_TRUE(quen_test::eventually(
      [&] { return lstat(partial.c_str(), &info) == 0 && info.st_size >= size * 2 / 3; }, 60000))
      << log();
  ASSERT_EQ(0, kill(launcher.pid(), SIGKILL));
  EXPECT_EQ(128 + SIGKILL, launcher.wait());
  ASSERT_EQ(0, lstat(partial.c_str(), &info));
  const long kept = static_cast<long>(info.st_size);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, size);
  ASSERT_TRUE(write_file(config("bootname.txt"), ""));

  ChildProcess again;
  start(&again);
  const pid_t pid = again.pid();
  EXPECT_EQ(0, wait_exit(&again)) << log();
  EXPECT_TRUE(client_booted(pid, kNew)) << log();
  EXPECT_EQ(read_file(published(kNew)), read_file(executable(kNew)));
  EXPECT_TRUE(contains(log(), "Resuming download of '" + std::string(kNew) + "' at " + std::to_string(kept) +
                                  " of " + std::to_string(size) + " bytes.\n"))
      << log();
  std::vector<std::pair<int, long>> sent = served_from(dir().file("served.log"));
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(std::make_pair(206, size - kept), sent.back());
  EXPECT_NE(0, access(partial.c_str(), F_OK));
  EXPECT_NE(0, access((partial + ".info").c_str(), F_OK));
}

class ResumeTest : public quen_test::LauncherHarness {
 protected:
  // The first start: the new client's download is cut at about half; the
  // installed client boots and the bytes are kept.
  void SetUp() override {
    LauncherHarness::SetUp();
    install({"tessel_client_1.095"});
    publish({kNew}, kPadding);
    serve("access_log " + dir().file("served.log") + ";");
    const std::string nginx = update_server();
    size_ = published_entry(kNew).size;
    relay_ = std::make_unique<quen_test::CuttingRelay>(std::stoi(nginx.substr(nginx.rfind(':') + 1)));
    relay_->cut(file_path(), size_ / 2);
    set_update_server(relay_->host_port());

    expect_boot_of("tessel_client_1.095");
    struct stat info;
    ASSERT_EQ(0, lstat(config("executables/download.partial").c_str(), &info)) << log();
    kept_ = static_cast<long>(info.st_size);
    EXPECT_GT(kept_, 0);
    EXPECT_LT(kept_, size_ / 2);
    EXPECT_TRUE(contains(log(), "Kept " + std::to_string(kept_) + " of " + std::to_string(size_) + " bytes of '" +
                                    kNew + "' to resume the download later.\n"));
    // The cut download, the request for the rest, and the downloader's two
    // retries of that request, which the relay closes before any byte.
    EXPECT_EQ(4, relay_->cuts()) << "the cut download and its retries";

    // The next start goes straight to nginx; the client booted well.
    set_update_server(nginx);
    ASSERT_TRUE(write_file(config("bootname.txt"), ""));
  }

  void expect_boot_of(const std::string& name) {
    unlink(record_path().c_str());
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher)) << log();
    EXPECT_TRUE(client_booted(pid, name));
  }

  // Status and body bytes of each request for the new client that reached
  // nginx, from its access log (combined format).
  std::vector<std::pair<int, long>> served() const { return served_from(dir().file("served.log")); }

  // The new client boots, installed as published, with nothing left over.
  void expect_new_client_installed() {
    expect_boot_of(kNew);
    EXPECT_EQ(read_file(published(kNew)), read_file(executable(kNew)));
    EXPECT_EQ(std::vector<std::string>{}, download_temporaries());
    EXPECT_NE(0, access(config("executables/download.partial").c_str(), F_OK));
    EXPECT_NE(0, access(config("executables/download.partial.info").c_str(), F_OK));
  }

  std::unique_ptr<quen_test::CuttingRelay> relay_;
  long size_ = 0;
  long kept_ = 0;
};

TEST_F(ResumeTest, TheNextStartFetchesOnlyTheRest) {
  const size_t requests = served().size();
  expect_new_client_installed();
  EXPECT_TRUE(contains(log(), "Resuming download of '" + std::string(kNew) + "' at " + std::to_string(kept_) +
                                  " of " + std::to_string(size_) + " bytes.\n"));
  std::vector<std::pair<int, long>> sent = served();
  ASSERT_EQ(requests + 1, sent.size());
  EXPECT_EQ(std::make_pair(206, size_ - kept_), sent.back());
}

// The file was published again meanwhile (its bytes the same, its date, and
// so its ETag, new): nginx answers the ranged request with the whole file.
TEST_F(ResumeTest, AFileChangedOnTheServerIsFetchedWhole) {
  const timeval a_day_ago[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
  ASSERT_EQ(0, utimes(published(kNew).c_str(), a_day_ago));
  const size_t requests = served().size();
  expect_new_client_installed();
  EXPECT_TRUE(quen_test::in_order(
      log(), {"Resuming download of '" + std::string(kNew) + "' at " + std::to_string(kept_),
              "The file '" + std::string(kNew) + "' changed on the server; downloading it from the start.\n"}));
  std::vector<std::pair<int, long>> sent = served();
  ASSERT_EQ(requests + 1, sent.size());
  EXPECT_EQ(std::make_pair(200, size_), sent.back());
}

}  // namespace
