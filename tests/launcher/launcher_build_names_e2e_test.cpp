// Whole-program tests of the names a launcher manifest may give its
// builds: the installed launcher (tessel_launcher_v1_096, trusting the
// first test key) is served a launcher manifest signed with that key, as
// no publication of today's tool would write it, that lists a build under
// a name the launcher refuses. The launcher refuses the list, says which
// name and why, writes nothing into its launchers folder and boots the
// client.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "launcher_core/launcher_build_paths.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_key_files.h"
#include "quen_trust/manifest_signer.h"
#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::contains;

const char kClient[] = "tessel_client_1.096";

class LauncherBuildNamesTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program("tests/tessel_launcher_v1_096");
  }

  // The launcher manifest listing bytes under name, signed with the first
  // test key for serial (the signature's own expiry a day ahead).
  static std::string signed_launcher_manifest(const std::string& name, const std::string& bytes, int64_t serial) {
    const std::string content =
        quen_test::sha256_hex(bytes) + " " + std::to_string(bytes.size()) + " " + name + "\n";
    EVP_PKEY* key = manifest_private_key_file_read(quen_test::update_test_key("first.pem").c_str());
    EXPECT_NE(nullptr, key);
    const int64_t now = time(nullptr);
    Buffer line;
    EXPECT_EQ(1, manifest_sign(key, {update_launcher_manifest_name, serial, now, now + 86400},
                               manifest_signature_lines::current, content.data(), content.size(), &line));
    EVP_PKEY_free(key);
    return quen_test::compress_text(line.text + content);
  }
};

// Each name is refused for the name rule's own reason, in the log's line
// about the list of launchers; no build lands in the launchers folder.
TEST_F(LauncherBuildNamesTest, ANameNoBuildMayHaveRefusesTheListAndSaysWhy) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"tessel_launcher_9/x", "a launcher build's name is one file name, without '/' or '\\'"},
      {"z/launcher_trial.txt", "a launcher build's name is one file name, without '/' or '\\'"},
      {"launcher_trial.txt", "the launcher keeps this name for a file of its own"},
  };
  const std::string out = dir().file("www") + quen_test::kUpdateRootPath;
  ASSERT_TRUE(quen_test::make_dirs(out));
  dir().write("source/" + std::string(kClient), client_program());
  const quen_test::ToolRun run = quen_test::run_tool(
      "tessel_publish", {"--key", quen_test::update_test_key("first.pem"), dir().file("source"), out});
  ASSERT_EQ(0, run.status) << run.output;
  serve();
  int64_t serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string build = client_program();
    ASSERT_TRUE(quen_test::write_file(out + "/" + update_launcher_manifest_name,
                                      signed_launcher_manifest(c.name, build, ++serial)));
    next_case_home({});
    quen_test::ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher)) << log();
    wait_for_background_updates();
    const quen_test::ClientRecord record = client_record();
    EXPECT_EQ(pid, record.pid) << log();
    EXPECT_EQ((std::vector<std::string>{kClient, "-l", "1.096"}), record.argv);
    const std::string refusal = std::string("The list of launchers was refused: The update server's manifest is "
                                            "signed, but lists a name this launcher refuses: '") +
                                c.name + "' (" + c.reason + ").";
    EXPECT_TRUE(contains(log(), refusal)) << log();
    // The folder holds the background update's lock alone.
    const std::string builds = launcher_builds_folder(config("").c_str());
    EXPECT_EQ(std::vector<std::string>{update_lock_name}, quen_test::directory_names(builds)) << log();
  }
}

}  // namespace
