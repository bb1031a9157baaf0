#include "quen_core/quen_fd_write.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A pipe smaller than the text takes it in several writes while a reader
// drains it: every byte arrives, in order.
TEST(FdWriteTest, AllBytesArriveThroughShortWrites) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  std::string text(1 << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char block[1000];
    ssize_t count;
    while ((count = read(ends[0], block, sizeof block)) > 0) got.append(block, static_cast<size_t>(count));
  });
  EXPECT_EQ(1, quen_write_all(ends[1], text.data(), text.size()));
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(text, got);
}

TEST(FdWriteTest, AFailedWriteSaysWhy) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(0, quen_write_all(fd, "x", 1));
  EXPECT_EQ(EBADF, errno);
  close(fd);
  EXPECT_EQ(1, quen_write_all(-1, "", 0)) << "nothing to write is done";
}

}  // namespace
