// The stored highest serial: written whole, read back, and every other
// content or kind of file at its name taken as damaged.

#include "quen_trust/update_serial_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

TEST(UpdateSerialFileTest, WrittenSerialsReadBack) {
  TempDir dir;
  const std::string path = dir.file("serial");
  int64_t serial = -1;
  EXPECT_EQ(UPDATE_SERIAL_READ_NONE, update_serial_file_read(path.c_str(), &serial));
  EXPECT_EQ(0, serial);
  for (int64_t value : {int64_t{1}, int64_t{42}, INT64_MAX}) {
    ASSERT_EQ(1, update_serial_file_write(path.c_str(), value));
    EXPECT_EQ(UPDATE_SERIAL_READ_OK, update_serial_file_read(path.c_str(), &serial));
    EXPECT_EQ(value, serial);
  }
  EXPECT_EQ("9223372036854775807\n", read_file(path));
}

TEST(UpdateSerialFileTest, AnythingElseIsDamaged) {
  TempDir dir;
  const std::string path = dir.file("serial");
  const std::string texts[] = {"",           "\n",     "12",     "0\n",
                               "012\n",      "-3\n",   "12 \n",  "12\n\n",
                               "9223372036854775808\n", "123456789012345678901234\n", std::string("1\0002\n", 4)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    dir.write("serial", text);
    int64_t serial = 5;
    EXPECT_EQ(UPDATE_SERIAL_READ_DAMAGED, update_serial_file_read(path.c_str(), &serial));
    EXPECT_EQ(5, serial);
  }
  // A link is not followed, a directory cannot be read.
  dir.write("elsewhere", "7\n");
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
  int64_t serial = 0;
  EXPECT_EQ(UPDATE_SERIAL_READ_DAMAGED, update_serial_file_read(path.c_str(), &serial));
  // Writing replaces the link itself, not its target.
  ASSERT_EQ(1, update_serial_file_write(path.c_str(), 9));
  EXPECT_EQ("7\n", read_file(dir.file("elsewhere")));
  EXPECT_EQ(UPDATE_SERIAL_READ_OK, update_serial_file_read(path.c_str(), &serial));
  EXPECT_EQ(9, serial);
  ASSERT_EQ(0, mkdir(dir.file("directory").c_str(), 0700));
  EXPECT_EQ(UPDATE_SERIAL_READ_DAMAGED, update_serial_file_read(dir.file("directory").c_str(), &serial));
}

}  // namespace
