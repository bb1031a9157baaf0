// The record of the key that signed the highest serial: written whole,
// read back, anything else taken as damaged, and the rule that only a key
// no longer trusted starts the serial afresh.

#include "quen_trust/update_serial_key.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

const char kFirst[] = "0123456789abcdef";
const char kSecond[] = "fedcba9876543210";

TEST(UpdateSerialKeyTest, WrittenKeysReadBackAndAnythingElseIsDamaged) {
  TempDir dir;
  const std::string path = dir.file("key");
  char id[17] = "unchanged";
  EXPECT_EQ(update_serial_key_read_result::none, update_serial_key_read(path.c_str(), id));
  for (const char* key : {kFirst, kSecond}) {
    ASSERT_EQ(1, update_serial_key_write(path.c_str(), key));
    EXPECT_EQ(update_serial_key_read_result::ok, update_serial_key_read(path.c_str(), id));
    EXPECT_STREQ(key, id);
  }
  EXPECT_EQ(std::string(kSecond) + "\n", read_file(path));
  // No key id is written, and the old record stays.
  for (const char* bad : {"", "0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg"}) {
    EXPECT_EQ(0, update_serial_key_write(path.c_str(), bad)) << bad;
  }
  EXPECT_EQ(std::string(kSecond) + "\n", read_file(path));

  const std::string texts[] = {"", "\n", kFirst, std::string(kFirst) + "\n\n", std::string(kFirst) + " \n",
                               "0123456789ABCDEF\n", std::string("0123456789abcde\0\n", 17)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    dir.write("key", text);
    EXPECT_EQ(update_serial_key_read_result::damaged, update_serial_key_read(path.c_str(), id));
  }
  unlink(path.c_str());
  ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
  dir.write("elsewhere", std::string(kFirst) + "\n");
  EXPECT_EQ(update_serial_key_read_result::damaged, update_serial_key_read(path.c_str(), id));
}

TEST(UpdateSerialKeyTest, OnlyAKeyNoLongerTrustedStartsAfresh) {
  manifest_public_key keys[2] = {};
  snprintf(keys[0].id, sizeof keys[0].id, "%s", kFirst);
  snprintf(keys[1].id, sizeof keys[1].id, "%s", kSecond);
  const struct {
    const char* what;
    update_serial_key_read_result read;
    const char* recorded;
    int trusted;  // how many of keys the launcher trusts
    update_serial_standing expected;
  } cases[] = {
      {"recorded key trusted", update_serial_key_read_result::ok, kFirst, 2, update_serial_standing::stands},
      {"second of two trusted", update_serial_key_read_result::ok, kSecond, 2, update_serial_standing::stands},
      {"recorded key dropped", update_serial_key_read_result::ok, kSecond, 1, update_serial_standing::afresh},
      {"no keys at all", update_serial_key_read_result::ok, kFirst, 0, update_serial_standing::afresh},
      {"no record: serial from before", update_serial_key_read_result::none, "", 1, update_serial_standing::stands},
      {"damaged record", update_serial_key_read_result::damaged, "", 1, update_serial_standing::stands},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, update_serial_key_standing(c.read, c.recorded, keys, c.trusted)) << c.what;
  }
}

}  // namespace
