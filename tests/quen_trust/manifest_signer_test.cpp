// The signer's line checked by independent tools: sha256sum for the
// content's digest and `openssl pkeyutl` for the Ed25519 signature of the
// statement.

#include "quen_trust/manifest_signer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "quen_core/quen_base64.h"
#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_key_files.h"
#include "quen_trust/manifest_signature_line.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::run_command;
using quen_test::TempDir;

// Each test gets a new Ed25519 key and a TempDir for the files handed to the external tools.
class ManifestSignerTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = manifest_ed25519_generate();
    ASSERT_NE(nullptr, key_);
  }
  void TearDown() override { EVP_PKEY_free(key_); }

  EVP_PKEY* key_ = nullptr;
  TempDir dir_;
};

TEST_F(ManifestSignerTest, OpensslVerifiesTheStatementAndSha256sumTheDigest) {
  const std::string content = "0123456789abcdef 5 tessel_client_1\n# notes\n";
  Buffer lines;
  // The terms are name, serial 12, signing time and expiry.
  ASSERT_EQ(1, manifest_sign(key_, {"manifest.txt.gz", 12, 1800000000, 1900000000},
                             manifest_signature_lines::with_previous_release, content.data(), content.size(), &lines));
  const std::string text = lines.text;
  const size_t first_end = text.find('\n');
  ASSERT_EQ('\n', text.back());
  // Version 1 first, for launchers of the previous release; its digest
  // covers the second line and the content.
  manifest_signature_fields old_fields;
  // The version 1 line is parsed without its line feed.
  ASSERT_EQ(MANIFEST_SIGNATURE_LINE_OK, manifest_signature_line_parse(text.data(), first_end, &old_fields));
  EXPECT_EQ(1, old_fields.version);
  EXPECT_EQ(12, old_fields.serial);
  EXPECT_EQ(1900000000, old_fields.expires);
  const std::string current = text.substr(first_end + 1);
  manifest_signature_fields fields;
  // size - 1 leaves out the line feed that ends the version 2 line.
  ASSERT_EQ(MANIFEST_SIGNATURE_LINE_OK, manifest_signature_line_parse(current.data(), current.size() - 1, &fields));
  EXPECT_EQ(2, fields.version);
  EXPECT_STREQ("manifest.txt.gz", fields.manifest);
  EXPECT_EQ(12, fields.serial);
  EXPECT_EQ(1800000000, fields.signed_at);
  EXPECT_EQ(1900000000, fields.expires);

  std::string sum;
  // The first 64 characters of sha256sum's output are the hex digest, compared with the line's
  // sha256 field.
  ASSERT_EQ(0, run_command({"sha256sum", dir_.write("content", content)}, &sum));
  EXPECT_EQ(sum.substr(0, 64), fields.sha256);
  std::string after_first_sum;
  // The version 1 digest is checked over the version 2 line plus the content, not over the content
  // alone.
  ASSERT_EQ(0, run_command({"sha256sum", dir_.write("after_first", current + content)}, &after_first_sum));
  EXPECT_EQ(after_first_sum.substr(0, 64), old_fields.sha256);

  manifest_public_key public_key;
  ASSERT_EQ(1, manifest_ed25519_public_key(key_, &public_key));
  EXPECT_STREQ(public_key.id, fields.key_id);
  // The private key is written as PEM so that openssl, not this code, derives the public key used
  // for the check.
  ASSERT_EQ(1, manifest_private_key_file_create(dir_.file("private.pem").c_str(), key_));
  std::string output;
  ASSERT_EQ(
      0, run_command({"openssl", "pkey", "-in", dir_.file("private.pem"), "-pubout", "-out", dir_.file("public.pem")},
                     &output, true))
      << output;
  Buffer statement;
  // The statement is rebuilt from the parsed fields, so the check covers what a verifier would
  // reconstruct.
  manifest_signature_statement(fields, &statement);
  const std::string statement_path = dir_.write("statement", statement.text);
  const std::string signature_path =
      dir_.write("signature", std::string(reinterpret_cast<const char*>(fields.signature), sizeof(fields.signature)));
  // -rawin is needed because Ed25519 signs the message itself rather than a digest of it.
  const std::vector<std::string> check = {
      "openssl", "pkeyutl", "-verify",      "-pubin",   "-inkey",      dir_.file("public.pem"),
      "-rawin",  "-in",     statement_path, "-sigfile", signature_path};
  EXPECT_EQ(0, run_command(check, &output, true)) << output;
  // One added space must fail verification, showing that the exact statement bytes are signed.
  dir_.write("statement", std::string(statement.text) + " ");
  EXPECT_NE(0, run_command(check, &output, true)) << output;
}

// A manifest that launchers of the previous release never ask for gets no
// version 1 line, which names no manifest: the version 2 line alone, the
// same line as after a version 1 line (Ed25519 signs deterministically).
TEST_F(ManifestSignerTest, TheCurrentLineAloneIsTheSecondLineOfBoth) {
  const std::string content = "0123456789abcdef 5 tessel_launcher_1.097\n";
  const manifest_signing_terms terms = {"manifest_macos_launcher.txt.gz", 3, 1800000000, 1900000000};
  Buffer both;
  Buffer current;
  ASSERT_EQ(1, manifest_sign(key_, terms, manifest_signature_lines::with_previous_release, content.data(),
                             content.size(), &both));
  ASSERT_EQ(1, manifest_sign(key_, terms, manifest_signature_lines::current, content.data(), content.size(), &current));
  const std::string text = current.text;
  // The only line feed is the last character, so the output is a single line.
  EXPECT_EQ(text.size() - 1, text.find('\n'));
  EXPECT_EQ(0u, text.find("#tessel-signature v2 "));
  const std::string pair = both.text;
  // Ed25519 signing is deterministic, so the version 2 line alone equals the second line of the
  // pair.
  EXPECT_EQ(text, pair.substr(pair.find('\n') + 1));
}

TEST_F(ManifestSignerTest, OutOfRangeNumbersAndOtherKeysAreRefused) {
  const unsigned char sha256[32] = {};
  // An EC P-256 key, which the Ed25519 signer must refuse.
  EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  ASSERT_NE(nullptr, other);
  struct Case {
    EVP_PKEY* key;
    manifest_signing_terms terms;
  } cases[] = {{key_, {"m", 0, 1, 1}},  {key_, {"m", -1, 1, 1}},    {key_, {"m", 1, 1, -1}},
               {key_, {"m", 1, -1, 1}}, {key_, {"", 1, 1, 1}},      {key_, {"/m", 1, 1, 1}},
               {key_, {"a b", 1, 1, 1}}, {key_, {nullptr, 1, 1, 1}}, {other, {"m", 1, 1, 1}},
               {nullptr, {"m", 1, 1, 1}}};
  for (const Case& c : cases) {
    Buffer line;
    // Preset contents show that a refused signing appends nothing to the buffer.
    line.append("kept");
    EXPECT_EQ(0, manifest_sign_digest(c.key, c.terms, sha256, &line));
    EXPECT_STREQ("kept", line.text);
  }
  EVP_PKEY_free(other);
}

}  // namespace
