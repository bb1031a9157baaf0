// Whole-program tests of signed updates: the launcher built to trust the
// two test keys of tests/support/update_keys (tessel_launcher_signed), a
// client already installed, and an update server that is either a hostile
// server of the test's own (a canned HTTP server that offers its own
// executable under a manifest whose digests match it) or nginx serving a
// tree signed by the real tessel_publish.

#include <openssl/evp.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_key_files.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_signer.h"
#include "quen_trust/manifest_text_codes.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"
#include "tests/support/update_test_keys.h"

namespace {

const char kLocal[] = "tessel_client_1.095";
const char kOffered[] = "tessel_client_1.096";

using quen_test::sha256_hex;

// The manifest line of a file called name holding bytes.
std::string manifest_line(const std::string& name, const std::string& bytes) {
  char size[16];
  snprintf(size, sizeof size, " %10d ", static_cast<int>(bytes.size()));
  return sha256_hex(bytes) + size + name + "\n";
}

// How a step's manifest is made from the offered file's line.
enum class Signing {
  none,         // not signed
  first,        // the first trusted key
  second,       // the second trusted key
  other,        // a key the launcher does not trust
  altered,      // the first key, then the line changed after signing
};

const char* test_key_file(Signing signing) { return signing == Signing::second ? "second.pem" : "first.pem"; }

// One start of the launcher against the hostile server.
struct Step {
  const char* what;
  bool fresh_home;  // a new HOME with only the local client installed
  Signing signing;
  int64_t serial;
  int64_t expires_in;  // seconds from now; negative: expired
  const char* offered;   // the name the manifest offers
  manifest_signature_result verdict;
  bool downloads;        // the offered file is fetched
  const char* booted;    // the client that boots
};

class SignedLauncherTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program("tests/tessel_launcher_signed");
  }

  // The text of a manifest offering content, signed as signing says. An
  // altered manifest is one signed for genuine content, whose content the
  // attacker then swapped for its own.
  static std::string manifest_text(Signing signing, int64_t serial, int64_t expires, const std::string& content,
                                   const std::string& genuine) {
    if (signing == Signing::none) return content;
    const std::string& signed_content = signing == Signing::altered ? genuine : content;
    EVP_PKEY* key = signing == Signing::other ? manifest_ed25519_generate()
                                              : manifest_private_key_file_read(
                                                    quen_test::update_test_key(test_key_file(signing)).c_str());
    EXPECT_NE(nullptr, key);
    Buffer line;
    EXPECT_EQ(1, manifest_sign(key, {update_manifest_name, serial, expires - 86400, expires},
                               manifest_signature_lines::with_previous_release, signed_content.data(),
                               signed_content.size(), &line));
    EVP_PKEY_free(key);
    return line.text + content;
  }

  // Has the hostile server offer name, a recording client with bytes of
  // its own, under a manifest made as step says.
  void offer(quen_test::CannedHttpServer* server, const Step& step) {
    const std::string program = client_program() + std::string("\0attacker ", 10) + step.offered;
    const std::string text = manifest_text(step.signing, step.serial, time(nullptr) + step.expires_in,
                                           manifest_line(step.offered, program),
                                           manifest_line(step.offered, client_program()));
    const std::string root = quen_test::kUpdateRootPath;
    server->set_response(root + "/" + quen_test::kRemoteListName,
                         quen_test::CannedHttpServer::ok_response(quen_test::compress_text(text)));
    server->set_response(root + "/" + step.offered, quen_test::CannedHttpServer::ok_response(program));
  }

  // The request heads the server received for path.
  static int requests_for(const quen_test::CannedHttpServer& server, const std::string& path) {
    int count = 0;
    for (const std::string& head : server.requests()) count += head.find(" " + path + " ") != std::string::npos;
    return count;
  }
};

// Each attack ends with nothing downloaded and the newest local client
// booted; the log says why in one sentence. The runs with the same HOME
// follow one another: a replayed older manifest is refused after a newer
// one, the same one again is accepted, and so is one signed with the
// second trusted key.
TEST_F(SignedLauncherTest, OnlyATrustedCurrentManifestIsUsed) {
  const int64_t kDay = 86400;
  const Step steps[] = {
      {"unsigned", true, Signing::none, 0, kDay, kOffered, MANIFEST_SIGNATURE_UNSIGNED, false, kLocal},
      {"signed with another key", true, Signing::other, 1, kDay, kOffered, MANIFEST_SIGNATURE_UNKNOWN_KEY, false,
       kLocal},
      {"altered after signing", true, Signing::altered, 1, kDay, kOffered, MANIFEST_SIGNATURE_BAD_SIGNATURE, false,
       kLocal},
      {"expired", true, Signing::first, 1, -60, kOffered, MANIFEST_SIGNATURE_EXPIRED, false, kLocal},
      {"signed, serial 5", true, Signing::first, 5, kDay, kOffered, MANIFEST_SIGNATURE_OK, true, kOffered},
      {"older serial 4 replayed", false, Signing::first, 4, kDay, "tessel_client_1.097",
       MANIFEST_SIGNATURE_ROLLED_BACK, false, kOffered},
      {"serial 5 again", false, Signing::first, 5, kDay, kOffered, MANIFEST_SIGNATURE_OK, false, kOffered},
      {"second key, serial 6", false, Signing::second, 6, kDay, "tessel_client_1.098", MANIFEST_SIGNATURE_OK, true,
       "tessel_client_1.098"},
  };
  int home = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.fresh_home) {
      use_home("home_" + std::to_string(++home));
      install({kLocal});
    }
    // The client booted by the step before came back (it would clear the
    // crash-detect file), so the newest one is booted again.
    unlink(config("bootname.txt").c_str());
    quen_test::CannedHttpServer server;
    set_update_server("127.0.0.1:" + std::to_string(server.port()));
    offer(&server, step);
    const std::string log_before = log();
    quen_test::ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher));
    EXPECT_TRUE(client_booted(pid, step.booted));
    const std::string run_log = log().substr(log_before.size());
    const bool accepted = step.verdict == MANIFEST_SIGNATURE_OK;
    const std::string offered_path = std::string(quen_test::kUpdateRootPath) + "/" + step.offered;
    EXPECT_EQ(step.downloads ? 1 : 0, requests_for(server, offered_path));
    if (accepted) {
      EXPECT_NE(std::string::npos, run_log.find("Manifest signature verified: key ")) << run_log;
      EXPECT_EQ(std::to_string(step.serial) + "\n", quen_test::read_file(config("update_serial.txt")));
    } else {
      EXPECT_NE(std::string::npos, run_log.find(manifest_signature_sentence(step.verdict))) << run_log;
      EXPECT_FALSE(quen_test::path_exists(executable(step.offered)));
    }
  }
}

// The operators' path: tessel_publish --key, nginx, the launcher built
// with the key. A launcher built without keys reads the signed manifest as
// it reads any.
TEST_F(SignedLauncherTest, WhatTesselPublishSignsIsAccepted) {
  install({kLocal});
  publish_program(client_program(), {kOffered});
  std::string output;
  const std::string out = dir().file("www") + quen_test::kUpdateRootPath;
  ASSERT_EQ(0, quen_test::run_command({quen_test::built_path("tools/tessel_publish"), "--key",
                            quen_test::update_test_key("first.pem"), dir().file("source"), out},
                           &output, true))
      << output;
  serve();
  quen_test::ChildProcess launcher;
  start(&launcher);
  pid_t pid = launcher.pid();
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, kOffered));
  EXPECT_NE(std::string::npos, log().find("Manifest signature verified: key ")) << log();
  EXPECT_NE(std::string::npos, log().find(", serial 1.\n")) << log();

  set_launcher_program("launcher/tessel_launcher");
  use_home("unsigned_build");
  install({kLocal});
  start(&launcher);
  pid = launcher.pid();
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, kOffered));
  EXPECT_NE(std::string::npos, log().find("Updates are not signed: this launcher was built without update keys.\n"));
}

}  // namespace
