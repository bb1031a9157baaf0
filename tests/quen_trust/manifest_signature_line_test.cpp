// The signature line's one spelling: what the parser accepts, what it
// refuses, and the statement the signature covers.

#include "quen_trust/manifest_signature_line.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace {

const char kKeyId[] = "0123456789abcdef";
const char kSha256[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

manifest_signature_fields sample_fields(int64_t serial, int64_t expires, int version = 2) {
  manifest_signature_fields fields = {};
  fields.version = version;
  memcpy(fields.key_id, kKeyId, sizeof(fields.key_id));
  if (version == 2) strcpy(fields.manifest, "beta/manifest_1.txt.gz");
  fields.serial = serial;
  fields.signed_at = version == 2 ? expires / 2 : 0;
  fields.expires = expires;
  memcpy(fields.sha256, kSha256, sizeof(fields.sha256));
  for (int i = 0; i < manifest_signature_fields::kSignatureBytes; ++i)
    fields.signature[i] = static_cast<unsigned char>(i * 37 + 1);
  return fields;
}

// The line of fields without its line feed.
std::string line_of(const manifest_signature_fields& fields) {
  Buffer out;
  manifest_signature_line_format(fields, &out);
  std::string line(out.text, static_cast<size_t>(out.length));
  EXPECT_EQ('\n', line.back());
  line.pop_back();
  return line;
}

manifest_signature_line_result parse(const std::string& line, manifest_signature_fields* fields) {
  return manifest_signature_line_parse(line.data(), line.size(), fields);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ManifestSignatureLineTest, FormatAndParseAgreeAtTheEndsOfEveryRange) {
  const int64_t numbers[][3] = {{1, 0, 2},          {INT64_MAX, INT64_MAX, 2}, {42, 1767225600, 2},
                                {1, 0, 1},          {INT64_MAX, INT64_MAX, 1}, {42, 1767225600, 1}};
  for (const auto& n : numbers) {
    manifest_signature_fields fields = sample_fields(n[0], n[1], static_cast<int>(n[2]));
    std::string line = line_of(fields);
    SCOPED_TRACE(line);
    manifest_signature_fields back;
    ASSERT_EQ(MANIFEST_SIGNATURE_LINE_OK, parse(line, &back));
    EXPECT_EQ(n[2], back.version);
    EXPECT_STREQ(fields.manifest, back.manifest);
    EXPECT_EQ(fields.signed_at, back.signed_at);
    EXPECT_STREQ(kKeyId, back.key_id);
    EXPECT_EQ(n[0], back.serial);
    EXPECT_EQ(n[1], back.expires);
    EXPECT_STREQ(kSha256, back.sha256);
    EXPECT_EQ(0, memcmp(fields.signature, back.signature, sizeof(back.signature)));
  }
  EXPECT_EQ(0u, line_of(sample_fields(42, 8))
                    .find("#tessel-signature v2 key=0123456789abcdef manifest=beta/manifest_1.txt.gz serial=42 "
                          "signed=4 expires=8 sha256=" +
                          std::string(kSha256) + " sig="));
  EXPECT_EQ(0u, line_of(sample_fields(42, 7, 1))
                    .find("#tessel-signature v1 key=0123456789abcdef serial=42 expires=7 sha256=" +
                          std::string(kSha256) + " sig="));
}

TEST(ManifestSignatureLineTest, TheStatementIsTheFixedTextOfEveryFieldButTheSignature) {
  Buffer statement;
  manifest_signature_statement(sample_fields(42, 1767225600), &statement);
  EXPECT_EQ("tessel manifest v2\nkey 0123456789abcdef\nmanifest beta/manifest_1.txt.gz\nserial 42\nsigned "
            "883612800\nexpires 1767225600\nsha256 " +
                std::string(kSha256) + "\n",
            std::string(statement.text));
  statement.clear();
  manifest_signature_statement(sample_fields(42, 1767225600, 1), &statement);
  EXPECT_EQ(
      "tessel manifest v1\nkey 0123456789abcdef\nserial 42\nexpires 1767225600\nsha256 " + std::string(kSha256) + "\n",
      std::string(statement.text));
}

TEST(ManifestSignatureLineTest, LinesThatAreNoSignatureLineAreAbsent) {
  const std::string lines[] = {"",
                               "#",
                               "# a comment",
                               "#tessel-signatur",
                               " #tessel-signature v1",
                               "0123456789abcdef 12 tessel_client_1",
                               std::string(100000, '#')};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    manifest_signature_fields fields;
    EXPECT_EQ(MANIFEST_SIGNATURE_LINE_ABSENT, parse(line, &fields));
  }
}

TEST(ManifestSignatureLineTest, EveryOtherSpellingIsMalformed) {
  const std::string good = line_of(sample_fields(42, 7, 1));
  const std::string current = line_of(sample_fields(42, 8));
  const std::string sig = good.substr(good.find(" sig="));
  const std::string sha = " sha256=" + std::string(kSha256);
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"tag alone", "#tessel-signature"},
      {"tag run on", replaced(good, "#tessel-signature ", "#tessel-signatures ")},
      {"version 1 fields in a version 2 line", replaced(good, " v1 ", " v2 ")},
      {"version 2 fields in a version 1 line", replaced(current, " v2 ", " v1 ")},
      {"unknown version", replaced(good, " v1 ", " v3 ")},
      {"version zero", replaced(good, " v1 ", " v0 ")},
      {"version of two digits", replaced(good, " v1 ", " v12 ")},
      {"manifest missing", replaced(current, " manifest=beta/manifest_1.txt.gz", "")},
      {"manifest empty", replaced(current, "manifest=beta/manifest_1.txt.gz", "manifest=")},
      {"manifest absolute", replaced(current, "manifest=beta", "manifest=/beta")},
      {"manifest with a blank", replaced(current, "manifest_1", "manifest 1")},
      {"manifest with other characters", replaced(current, "manifest_1", "manifest%1")},
      {"manifest too long", replaced(current, "beta/", std::string(kManifestSignedNameMost, 'b') + "/")},
      {"signed missing", replaced(current, " signed=4", "")},
      {"signed negative", replaced(current, "signed=4", "signed=-4")},
      {"no version", replaced(good, " v1 ", " ")},
      {"key missing", replaced(good, "key=0123456789abcdef ", "")},
      {"serial missing", replaced(good, " serial=42", "")},
      {"expires missing", replaced(good, " expires=7", "")},
      {"sha256 missing", replaced(good, sha, "")},
      {"sig missing", replaced(good, sig, "")},
      {"key twice", replaced(good, " serial=", " key=0123456789abcdef serial=")},
      {"serial twice", replaced(good, " expires=", " serial=42 expires=")},
      {"sig twice", good + sig},
      {"unknown field", replaced(good, " serial=", " comment=x serial=")},
      {"unknown field at end", good + " note=1"},
      {"fields swapped", replaced(good, "serial=42 expires=7", "expires=7 serial=42")},
      {"key upper case", replaced(good, "abcdef", "ABCDEF")},
      {"key short", replaced(good, "key=0123456789abcdef", "key=0123456789abcde")},
      {"key long", replaced(good, "key=0123456789abcdef", "key=0123456789abcdef0")},
      {"serial zero", replaced(good, "serial=42", "serial=0")},
      {"serial leading zero", replaced(good, "serial=42", "serial=042")},
      {"serial signed", replaced(good, "serial=42", "serial=+42")},
      {"serial negative", replaced(good, "serial=42", "serial=-42")},
      {"serial 2^63", replaced(good, "serial=42", "serial=9223372036854775808")},
      {"serial far too large", replaced(good, "serial=42", "serial=99999999999999999999999")},
      {"serial empty", replaced(good, "serial=42", "serial=")},
      {"serial not decimal", replaced(good, "serial=42", "serial=0x2a")},
      {"expires negative", replaced(good, "expires=7", "expires=-1")},
      {"expires 2^63", replaced(good, "expires=7", "expires=9223372036854775808")},
      {"expires fraction", replaced(good, "expires=7", "expires=7.5")},
      {"sha256 short", replaced(good, sha, sha.substr(0, sha.size() - 1))},
      {"sha256 long", replaced(good, sha, sha + "0")},
      {"sha256 upper case", replaced(good, "aabbccddeeff", "AABBCCDDEEFF")},
      {"sig short", good.substr(0, good.size() - 4)},
      {"sig long", good + "AAAA"},
      {"sig without fill", good.substr(0, good.size() - 2)},
      {"sig not canonical", good.substr(0, good.size() - 3) + "B=="},
      {"sig outside alphabet", good.substr(0, good.size() - 4) + "A*=="},
      {"double space", replaced(good, " serial=", "  serial=")},
      {"tab", replaced(good, " serial=", "\tserial=")},
      {"trailing space", good + " "},
      {"carriage return", good + "\r"},
      {"NUL inside", replaced(good, "serial=42",
                              std::string("serial=4\0"
                                          "2",
                                          10))},
      {"too long", good + std::string(kManifestSignatureLineMost, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manifest_signature_fields fields;
    EXPECT_EQ(MANIFEST_SIGNATURE_LINE_MALFORMED, parse(c.line, &fields)) << c.line;
  }
}

}  // namespace
