// Runs the real tessel_keygen program and checks its files with
// independent tools: `openssl pkey` reads the private key and derives the
// public key, sha256sum gives the key id.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "quen_trust/manifest_public_key.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_program.h"

namespace {

using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;

using quen_test::ToolRun;

ToolRun keygen(const std::vector<std::string>& args, bool merge_stderr = true) {
  return quen_test::run_tool("tessel_keygen", args, merge_stderr);
}

class TesselKeygenTest : public testing::Test {
 protected:
  std::string private_key() const { return dir_.file("signing.pem"); }
  std::string public_key() const { return dir_.file("signing.pub"); }
  TempDir dir_;
};

TEST_F(TesselKeygenTest, MakesAKeyPairThatIndependentToolsAgreeWith) {
  ToolRun run = keygen({private_key(), public_key()}, false);
  ASSERT_EQ(0, run.status) << run.output;

  struct stat info;
  ASSERT_EQ(0, stat(private_key().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  std::string output;
  EXPECT_EQ(0, run_command({"openssl", "pkey", "-in", private_key(), "-noout"}, &output, true)) << output;
  EXPECT_EQ(std::string::npos, run.output.find("PRIVATE")) << run.output;

  // The public key line parses and holds the raw key openssl derives.
  std::string line = read_file(public_key());
  ASSERT_FALSE(line.empty());
  ASSERT_EQ('\n', line.back());
  line.pop_back();
  manifest_public_key key;
  ASSERT_EQ(1, manifest_public_key_parse(line.c_str(), &key));
  std::string raw_base64;
  ASSERT_EQ(
      0, run_command({"sh", "-c", "openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | base64", private_key()},
                     &raw_base64));
  EXPECT_EQ("ed25519:" + raw_base64, line + "\n");
  std::string id;
  ASSERT_EQ(0, run_command(
                   {"sh", "-c", "openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | sha256sum", private_key()},
                   &id));
  EXPECT_EQ(id.substr(0, 16), key.id);

  EXPECT_EQ("public key: " + line + "\nkey id: " + id.substr(0, 16) + "\n", run.output);
}

TEST_F(TesselKeygenTest, ExistingFilesAreNeverOverwritten) {
  dir_.write("signing.pem", "old private key");
  ToolRun run = keygen({private_key(), public_key()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.output.find("File exists")) << run.output;
  EXPECT_EQ("old private key", read_file(private_key()));
  EXPECT_FALSE(quen_test::path_exists(public_key()));

  // With the public name taken, no private key is left behind either.
  const std::string fresh = dir_.file("fresh.pem");
  dir_.write("signing.pub", "old public key");
  run = keygen({fresh, public_key()});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("old public key", read_file(public_key()));
  EXPECT_FALSE(quen_test::path_exists(fresh));
}

TEST_F(TesselKeygenTest, UsageAndErrorsHaveTheirExitCodes) {
  ToolRun help = keygen({"-h"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("usage: tessel_keygen PRIVATE PUBLIC")) << help.output;
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {private_key()},
                                                     {private_key(), public_key(), "x"},
                                                     {private_key(), private_key()},
                                                     {"-x", public_key()},
                                                     {"", public_key()},
                                                     {private_key(), ""}};
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args.size());
    ToolRun run = keygen(args);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("usage: tessel_keygen")) << run.output;
  }
  EXPECT_FALSE(quen_test::path_exists(private_key()));
  EXPECT_EQ(2, keygen({dir_.file("missing/signing.pem"), public_key()}).status);
  EXPECT_FALSE(quen_test::path_exists(public_key()));
}

}  // namespace
