// The key files: created only as new files (never over a file or through a
// planted symbolic link), the private one mode 0600 and readable back, and
// keys that are not plain Ed25519 keys refused on reading.

#include "quen_trust/manifest_key_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "quen_trust/manifest_ed25519.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;

class ManifestKeyFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = manifest_ed25519_generate();
    ASSERT_NE(nullptr, key_);
    ASSERT_EQ(1, manifest_ed25519_public_key(key_, &public_key_));
  }
  void TearDown() override { EVP_PKEY_free(key_); }

  EVP_PKEY* key_ = nullptr;
  manifest_public_key public_key_;
  TempDir dir_;
};

TEST_F(ManifestKeyFilesTest, APrivateKeyFileIsNewModeOwnerOnlyAndReadsBack) {
  const std::string path = dir_.file("private.pem");
  ASSERT_EQ(1, manifest_private_key_file_create(path.c_str(), key_));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_EQ(0u, read_file(path).find("-----BEGIN PRIVATE KEY-----\n"));

  EVP_PKEY* back = manifest_private_key_file_read(path.c_str());
  ASSERT_NE(nullptr, back);
  manifest_public_key back_public;
  ASSERT_EQ(1, manifest_ed25519_public_key(back, &back_public));
  EXPECT_STREQ(public_key_.id, back_public.id);
  EVP_PKEY_free(back);
}

TEST_F(ManifestKeyFilesTest, ExistingNamesAndPlantedLinksAreNeverWrittenThrough) {
  const std::string existing = dir_.write("existing", "keep me");
  const std::string target = dir_.file("target");
  const std::string link = dir_.file("link");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  for (const std::string& path : {existing, link}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(0, manifest_private_key_file_create(path.c_str(), key_));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(0, manifest_public_key_file_create(path.c_str(), public_key_));
  }
  EXPECT_EQ("keep me", read_file(existing));
  EXPECT_NE(0, access(target.c_str(), F_OK));
  EXPECT_EQ(0, manifest_private_key_file_create(dir_.file("missing/private.pem").c_str(), key_));
}

TEST_F(ManifestKeyFilesTest, ThePublicKeyFileIsItsLine) {
  const std::string path = dir_.file("public.txt");
  ASSERT_EQ(1, manifest_public_key_file_create(path.c_str(), public_key_));
  Buffer line;
  manifest_public_key_format(public_key_, &line);
  EXPECT_EQ(std::string(line.text) + "\n", read_file(path));
}

TEST_F(ManifestKeyFilesTest, OtherKeysAndFilesAreNotReadAsSigningKeys) {
  std::string output;
  const std::string ec = dir_.file("ec.pem");
  const std::string encrypted = dir_.file("encrypted.pem");
  ASSERT_EQ(0,
            run_command({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec},
                        &output, true))
      << output;
  ASSERT_EQ(0, run_command({"openssl", "genpkey", "-algorithm", "ED25519", "-aes256", "-pass", "pass:secret", "-out",
                            encrypted},
                           &output, true))
      << output;
  const std::string paths[] = {ec, encrypted, dir_.write("garbage.pem", "not a key\n"), dir_.file("missing.pem")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(nullptr, manifest_private_key_file_read(path.c_str()));
  }
}

}  // namespace
