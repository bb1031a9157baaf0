// Whole-program tests of the launcher behind caches: Squid as the player's
// proxy (its own rules of what it may keep: a file a day old stays fresh
// for hours), and Varnish in front of nginx serving the operators'
// documented configuration (Varnish keeps what the answers allow, else two
// minutes). The launcher that updates itself (tessel_launcher_v1_096,
// which trusts the first test key) reads both manifests, the clients' and
// the launchers'. After a publication the next start boots the new client
// and downloads the new launcher build: the caches asked the origin for
// the manifests, while the files, whose names never get other bytes, may
// come from their store.

#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_manifest/update_protocol.h"
#include "tests/support/child_process.h"
#include "tests/support/documented_nginx.h"
#include "tests/support/eventually.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/squid_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/varnish_server.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::eventually;

const char kClient[] = "tessel_client_1.096";
const char kNextClient[] = "tessel_client_1.097";
const char kNewBuild[] = "tessel_launcher_1.097";
// Stand-ins for launcher builds: their bytes are downloaded and checked,
// never run here.
const char kBuildBytes[] = "#!/bin/sh\n# launcher build 1.096\n";
const char kNewBuildBytes[] = "#!/bin/sh\n# launcher build 1.097\n";

// How often part occurs in text.
int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The lines of text that hold part.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    if (contains(line, part)) lines.push_back(line);
  }
  return lines;
}

class CacheTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program("tests/tessel_launcher_v1_096");
  }

  // The first publication: client 1.096 and, as the launchers, the
  // installed version's own (nothing newer).
  void publish_first() {
    publish_signed(false, {{kClient, client_program()}}, "first.pem");
    publish_signed(true, {{"tessel_launcher_1.096", kBuildBytes}}, "first.pem");
  }

  // The next one: client 1.097 beside 1.096, and launcher build 1.097.
  void publish_next() {
    publish_signed(false, {{kClient, client_program()}, {kNextClient, client_program()}}, "first.pem");
    publish_signed(true, {{kNewBuild, kNewBuildBytes}}, "first.pem");
  }

  // Makes every published file a day old, as a manifest that has not
  // changed since yesterday is.
  void age_published_files() {
    const std::string tree = dir().file("www") + quen_test::kUpdateRootPath;
    const timeval day_ago[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    for (const std::string& name : quen_test::directory_names(tree)) {
      ASSERT_EQ(0, utimes((tree + "/" + name).c_str(), day_ago)) << name;
    }
  }

  // One start of the launcher to its end, in which the client that booted
  // before came back well; success when it booted the client name.
  testing::AssertionResult start_and_boot(const std::string& name) {
    unlink(config("bootname.txt").c_str());
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    const int status = wait_exit(&launcher);
    if (status != 0) return testing::AssertionFailure() << "exit status " << status << "\n" << log();
    const quen_test::ClientRecord record = client_record();
    if (record.pid == pid && record.argv == std::vector<std::string>{name, "-l", "1.096"}) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the client " << (record.argv.empty() ? "" : record.argv[0])
                                       << " ran as process " << record.pid << " (the launcher: " << pid << ")";
  }

  // Success once the log of the current HOME says that launcher build
  // 1.097 was downloaded.
  testing::AssertionResult new_build_downloaded() {
    if (eventually([&] { return contains(log(), "Newer launcher tessel_launcher_1.097 downloaded"); })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << log();
  }

  // The first start boots client 1.096 and finds no newer launcher; after
  // the next publication (each a day old by its files' times), the next
  // start boots 1.097 and downloads launcher build 1.097.
  void expect_the_next_start_takes_the_new_publication() {
    publish_first();
    age_published_files();
    ASSERT_TRUE(start_and_boot(kClient));
    EXPECT_TRUE(contains(log(), "No newer launcher than this one (tessel_launcher_1.096) is published.")) << log();
    publish_next();
    age_published_files();
    ASSERT_TRUE(start_and_boot(kNextClient));
    EXPECT_TRUE(new_build_downloaded());
  }
};

// The request for a manifest asks Squid to check with the origin: each of
// the two starts got both manifests from nginx (never a HIT), although
// Squid's own rules would have kept manifests a day old for hours.
TEST_F(CacheTest, SquidAsThePlayersProxyGivesTheNextStartTheNewPublication) {
  serve();
  quen_test::SquidServer squid;
  ASSERT_TRUE(squid.start());
  set_launcher_env("http_proxy", squid.url());
  expect_the_next_start_takes_the_new_publication();
  for (const char* manifest : {update_manifest_name, update_launcher_manifest_name}) {
    SCOPED_TRACE(manifest);
    const std::vector<std::string> lines = lines_with(squid.access_log(), manifest);
    EXPECT_EQ(2u, lines.size()) << squid.access_log();
    for (const std::string& line : lines) {
      EXPECT_FALSE(contains(line, "HIT")) << line;
      EXPECT_TRUE(contains(line, "HIER_DIRECT/127.0.0.1")) << line;
    }
  }
}

// The documented configuration tells Varnish to ask nginx for every
// manifest and lets it keep the files: a third player's start fetches no
// file from nginx that a second player's fetched before it.
TEST_F(CacheTest, VarnishInFrontOfTheDocumentedNginxGivesTheNextStartTheNewPublication) {
  quen_test::DocumentedNginx nginx;
  ASSERT_TRUE(nginx.start(dir().file("update_server"), dir().file("www") + quen_test::kUpdateRootPath));
  quen_test::VarnishServer varnish;
  ASSERT_TRUE(varnish.start(nginx.port()));
  set_update_server(varnish.host_port());
  expect_the_next_start_takes_the_new_publication();

  for (const char* player : {"second_player", "third_player"}) {
    SCOPED_TRACE(player);
    use_home(player);
    ASSERT_TRUE(start_and_boot(kNextClient));
    EXPECT_TRUE(new_build_downloaded());
  }
  const std::string root = std::string("GET ") + quen_test::kUpdateRootPath + "/";
  const std::string origin = nginx.access_log();
  EXPECT_EQ(4, count_of(origin, root + update_manifest_name + " ")) << origin;
  EXPECT_EQ(4, count_of(origin, root + update_launcher_manifest_name + " ")) << origin;
  EXPECT_EQ(1, count_of(origin, root + kNextClient + " ")) << origin;
  EXPECT_EQ(1, count_of(origin, root + kNewBuild + " ")) << origin;
}

}  // namespace
