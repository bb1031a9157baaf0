// Whole-program tests of an update-server setting that lists mirrors: two
// nginx instances serve copies of one published tree, and the first is
// down, serves a manifest cut short, or lacks one file. The launcher takes
// the manifest from the first that gives a usable one and each file from
// the server that gave the manifest, then from the other; the log names
// the server of each; the new client boots.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;
using quen_test::write_file;

const char kNew[] = "tessel_client_1.097";

class MirrorsTest : public quen_test::LauncherHarness {};

TEST_F(MirrorsTest, MirrorsStandInForAServerThatIsDownOrFailsTheManifestOrAFile) {
  publish({"tessel_client_1.096", kNew});
  const std::string refusing = update_server();
  // The second server: a copy of the published tree.
  std::string output;
  ASSERT_EQ(0, quen_test::run_command({"cp", "-a", dir().file("www"), dir().file("www2")}, &output)) << output;
  quen_test::NginxServer second;
  ASSERT_TRUE(second.start(dir().file("www2")));
  const std::string second_name = "http://" + second.host_port();
  const std::string manifest = published(quen_test::kRemoteListName);
  const std::string whole_manifest = read_file(manifest);

  enum First { kDown, kManifestCut, kFileMissing };
  struct Case {
    const char* what;
    First first;
    bool manifest_from_second;
  };
  const Case cases[] = {
      {"the first is down", kDown, true},
      {"the first's manifest is cut short", kManifestCut, true},
      {"the first lacks the new client", kFileMissing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case_home({"tessel_client_1.096"});
    ASSERT_TRUE(write_file(manifest, c.first == kManifestCut ? whole_manifest.substr(0, whole_manifest.size() / 2)
                                                             : whole_manifest));
    if (c.first == kFileMissing) unlink(published(kNew).c_str());
    std::string first_name = "http://" + refusing;
    if (c.first == kDown) {
      set_update_server(refusing + "," + second.host_port());
    } else {
      serve();
      first_name = "http://" + update_server();
      set_update_server(update_server() + ", " + second.host_port());
    }

    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    ASSERT_EQ(0, wait_exit(&launcher)) << log();
    EXPECT_EQ(read_file(dir().file("www2/downloads/tessel_v3/") + kNew), read_file(executable(kNew)));
    EXPECT_TRUE(client_booted(pid, kNew)) << log();
    const std::string manifest_server = c.manifest_from_second ? second_name : first_name;
    EXPECT_TRUE(contains(log(), "Update file '" + std::string(quen_test::kRemoteListName) + "' from " +
                                    manifest_server + ".\n"))
        << log();
    EXPECT_TRUE(contains(log(), "File '" + std::string(kNew) + "' from " + second_name + ".\n")) << log();
    EXPECT_EQ(c.first == kFileMissing, contains(log(), "Trying '" + std::string(kNew) + "' from " + second_name))
        << log();
  }
}

}  // namespace
