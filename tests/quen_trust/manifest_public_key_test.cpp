// The public key's text and key id: one spelling of 32 raw bytes, and the
// id that a signature line names.

#include "quen_trust/manifest_public_key.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// 32 zero bytes; SHA-256 of them begins 66687aadf862bd77.
const char kZeroKey[] = "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST(ManifestPublicKeyTest, TextRoundTripsAndTheIdIsTheDigestsHead) {
  manifest_public_key key;
  ASSERT_EQ(1, manifest_public_key_parse(kZeroKey, &key));
  EXPECT_STREQ("66687aadf862bd77", key.id);
  unsigned char zeros[manifest_public_key::kRawBytes] = {};
  EXPECT_EQ(0, memcmp(zeros, key.raw, sizeof(zeros)));
  Buffer text;
  manifest_public_key_format(key, &text);
  EXPECT_STREQ(kZeroKey, text.text);

  unsigned char raw[manifest_public_key::kRawBytes];
  for (int i = 0; i < manifest_public_key::kRawBytes; ++i) raw[i] = static_cast<unsigned char>(255 - i * 3);
  ASSERT_EQ(1, manifest_public_key_from_raw(raw, &key));
  text.clear();
  manifest_public_key_format(key, &text);
  manifest_public_key back;
  ASSERT_EQ(1, manifest_public_key_parse(text.text, &back));
  EXPECT_EQ(0, memcmp(raw, back.raw, sizeof(raw)));
  EXPECT_STREQ(key.id, back.id);
}

TEST(ManifestPublicKeyTest, AnyOtherTextIsRefused) {
  const std::string good = kZeroKey;
  const std::string refused[] = {
      "",
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
      "ED25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
      "ed448:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
      " " + good,
      good + " ",
      good + "\n",
      good.substr(0, good.size() - 1),             // fill missing
      good.substr(0, good.size() - 2) + "B=",      // fill bits set: not canonical
      good.substr(0, good.size() - 1) + "A",       // 33 bytes
      good.substr(0, good.size() - 2) + "==",      // 31 bytes
      good.substr(0, 20) + "*" + good.substr(21),  // outside the alphabet
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    manifest_public_key key;
    EXPECT_EQ(0, manifest_public_key_parse(text.c_str(), &key));
  }
  manifest_public_key key;
  EXPECT_EQ(0, manifest_public_key_parse(nullptr, &key));
}

}  // namespace
