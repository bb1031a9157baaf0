#include "quen_core/quen_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::run_in_child;
using quen_test::TempDir;

// Another process working on a lock file: it tries the lock at start and
// then obeys commands sent over a pipe. The file lock only keeps other
// processes out, so the second party of every lock test is a child.
class LockPeer {
 public:
  // Forks the peer, which calls quen_try_get_file_lock(path). Returns 1 when
  // the peer got the lock, 0 when not, -1 on a broken peer.
  int start(const std::string& path) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return -1;
    pid_ = fork();
    if (pid_ < 0) return -1;
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      run_peer(path, to_child[0], to_parent[1]);
    }
    close(to_child[0]);
    close(to_parent[1]);
    commands_ = to_child[1];
    replies_ = to_parent[0];
    return reply();
  }

  // Makes the peer release its lock; the peer's result, or -1.
  int release() { return command('r'); }

  // Ends the peer (without releasing) and reaps it.
  void finish() {
    if (pid_ <= 0) return;
    command('x');
    close(commands_);
    close(replies_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  ~LockPeer() { finish(); }

 private:
  [[noreturn]] static void run_peer(const std::string& path, int commands, int replies) {
    int fd = quen_try_get_file_lock(path.c_str());
    char answer = fd >= 0 ? 1 : 0;
    if (::write(replies, &answer, 1) != 1) _exit(1);
    char order;
    while (read(commands, &order, 1) == 1 && order == 'r') {
      answer = static_cast<char>(quen_release_file_lock(fd));
      if (::write(replies, &answer, 1) != 1) _exit(1);
    }
    _exit(0);
  }

  int command(char order) {
    if (::write(commands_, &order, 1) != 1) return -1;
    return order == 'x' ? 0 : reply();
  }

  int reply() {
    char answer;
    return read(replies_, &answer, 1) == 1 ? answer : -1;
  }

  pid_t pid_ = -1;
  int commands_ = -1;
  int replies_ = -1;
};

int open_descriptor_count() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

bool descriptor_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

class FileLockTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("lock.tmp");
};

TEST_F(FileLockTest, SecondProcessIsRefusedUntilTheHolderReleases) {
  LockPeer holder;
  ASSERT_EQ(1, holder.start(path));

  int before = open_descriptor_count();
  EXPECT_EQ(-1, quen_try_get_file_lock(path.c_str()));
  EXPECT_EQ(before, open_descriptor_count());  // nothing left open

  ASSERT_EQ(1, holder.release());
  int fd = quen_try_get_file_lock(path.c_str());
  ASSERT_GE(fd, 0);

  // Now the roles are swapped.
  LockPeer other;
  EXPECT_EQ(0, other.start(path));
  other.finish();
  EXPECT_EQ(1, quen_release_file_lock(fd));
  EXPECT_FALSE(descriptor_open(fd));
  LockPeer last;
  EXPECT_EQ(1, last.start(path));
}

TEST_F(FileLockTest, LockEndsWhenTheHolderExits) {
  LockPeer holder;
  ASSERT_EQ(1, holder.start(path));
  EXPECT_EQ(-1, quen_try_get_file_lock(path.c_str()));
  holder.finish();
  int fd = quen_try_get_file_lock(path.c_str());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(1, quen_release_file_lock(fd));
}

TEST_F(FileLockTest, MissingFileIsCreatedEmptyWithMode0600) {
  mode_t mask = umask(0);
  umask(mask);
  int fd = quen_try_get_file_lock(path.c_str());
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  EXPECT_EQ(0600 & ~mask, st.st_mode & 0777);
  EXPECT_EQ(1, quen_release_file_lock(fd));
  EXPECT_EQ(0, access(path.c_str(), F_OK));  // the file stays
}

// A lock file that cannot be opened is told apart from one another
// process holds (-1, above).
TEST_F(FileLockTest, ALockFileThatCannotBeOpenedGivesMinusTwo) {
  ASSERT_TRUE(quen_test::make_dirs(dir.file("a directory")));
  ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("link").c_str()));
  for (const char* name : {"missing/lock.tmp", "a directory", "link"}) {
    SCOPED_TRACE(name);
    int before = open_descriptor_count();
    EXPECT_EQ(-2, quen_try_get_file_lock(dir.file(name).c_str()));
    EXPECT_EQ(before, open_descriptor_count());
  }
  EXPECT_NE(0, access(dir.file("target").c_str(), F_OK)) << "nothing is created through the link";
}

TEST_F(FileLockTest, TheLockIsNotHandedToAProgramThisProcessBecomes) {
  int fd = quen_try_get_file_lock(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FD_CLOEXEC, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(1, quen_release_file_lock(fd));
}

TEST_F(FileLockTest, ReleaseOfBadDescriptorsFails) {
  int kept = open("/dev/null", O_RDONLY);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(0, quen_release_file_lock(-1));
  EXPECT_TRUE(descriptor_open(kept));
  close(kept);
  EXPECT_EQ(0, quen_release_file_lock(kept));  // no longer open: the unlock fails
}

TEST_F(FileLockTest, RunLockIsHeldUntilReleasedAndReleasedOnce) {
  quen_release_program_run_lock();  // not held: nothing happens
  ASSERT_EQ(1, quen_get_program_run_lock(path.c_str()));
  LockPeer refused;
  EXPECT_EQ(0, refused.start(path));
  refused.finish();

  quen_release_program_run_lock();
  // A descriptor opened now may take the number the run lock had; a second
  // release must leave it alone.
  int reused = open("/dev/null", O_RDONLY);
  ASSERT_GE(reused, 0);
  quen_release_program_run_lock();
  EXPECT_TRUE(descriptor_open(reused));
  close(reused);

  LockPeer peer;
  EXPECT_EQ(1, peer.start(path));
  EXPECT_EQ(0, quen_get_program_run_lock(path.c_str()));
  quen_release_program_run_lock();  // not held after the failed get
  EXPECT_EQ(1, peer.release());
}

TEST(WorkingDirectoryTest, ChdirAndGetcwd) {
  TempDir dir;
  std::string file = dir.write("file.txt", "x");
  char* real = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(nullptr, real);
  std::string expected = real;
  free(real);
  // The working directory belongs to the whole process: change it in a child.
  int status = run_in_child([&] {
    CHILD_CHECK(quen_chdir(dir.file("missing").c_str()) == -1);
    CHILD_CHECK(quen_chdir(file.c_str()) == -1);
    CHILD_CHECK(quen_chdir(dir.path().c_str()) == 0);
    char buf[PATH_MAX];
    CHILD_CHECK(quen_getcwd(buf, sizeof(buf)) == buf);
    CHILD_CHECK(expected == buf);
    CHILD_CHECK(quen_getcwd(buf, static_cast<int>(expected.size())) == nullptr);  // no room for the NUL
    CHILD_CHECK(quen_getcwd(buf, static_cast<int>(expected.size()) + 1) == buf);
    CHILD_CHECK(quen_getcwd(buf, -1) == nullptr);
    return 0;
  });
  EXPECT_EQ(0, status);
}

TEST(SleepTest, SleepsAtLeastTheGivenMilliseconds) {
  for (int ms : {0, 5, 1500}) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    quen_sleep_ms(ms);
    clock_gettime(CLOCK_MONOTONIC, &end);
    long long elapsed_ns = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    EXPECT_GE(elapsed_ns, ms * 1000000LL) << ms;
  }
}

}  // namespace
