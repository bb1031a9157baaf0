// The build's list of trusted keys: separators, the empty list, and lists
// that must not be half-used.

#include "quen_trust/manifest_trusted_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kZero = "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
const std::string kOne = "ed25519:AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST(ManifestTrustedKeysTest, KeysAreSeparatedBySemicolonsOrBlanks) {
  const struct {
    std::string text;
    int count;
  } cases[] = {
      {"", 0},
      {" ;\t\n", 0},
      {kZero, 1},
      {kZero + ";" + kOne, 2},
      {"  " + kZero + " \t" + kOne + "; ", 2},
      {kZero + ";" + kZero, -1},                 // the same key twice
      {kZero + ";ed25519:AAAA", -1},             // one key malformed
      {kZero + "," + kOne, -1},                  // not a separator
      {kZero + ";" + kOne + ";" + kZero, -1},    // more than most (2 here)
      {kZero + std::string(100, 'A'), -1},       // a long word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    manifest_public_key keys[2];
    ASSERT_EQ(c.count, manifest_trusted_keys_parse(c.text.c_str(), keys, 2));
    if (c.count == 2) {
      EXPECT_EQ(1, keys[1].raw[0]);
    }
  }
}

}  // namespace
