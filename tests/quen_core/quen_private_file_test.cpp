/*
 * Tests quen_open_private_file, which opens a name only when it is a regular file of this user:
 * not a link, with one name, and not writable by group or others. An accepted file comes back open
 * for reading and closed on exec. Every refusal names its reason and sets the descriptor to -1.
 */
#include "quen_core/quen_private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using quen_test::TempDir;

// What lies at a name: each case makes it at path in a fresh directory.
struct Case {
  const char* what;
  std::function<void(const TempDir&, const std::string&)> make;
  quen_private_file_check expected;
};

void private_file(const TempDir& dir, const std::string& path, mode_t mode) {
  // The file is written, given its mode and then renamed onto the path, so the candidate appears
  // with its final mode.
  dir.write("client", "#!/bin/sh\n");
  ASSERT_EQ(0, chmod(dir.file("client").c_str(), mode));
  ASSERT_EQ(0, rename(dir.file("client").c_str(), path.c_str()));
}

TEST(PrivateFileTest, OnlyARegularFileOfThisUserThatOthersCannotWritePasses) {
  // The link is refused even though its target is private, and a second hard name to a private
  // file is refused too.
  std::vector<Case> cases = {
      {"private", [](const TempDir& d, const std::string& p) { private_file(d, p, 0700); }, quen_private_file_check::ok},
      {"read by others", [](const TempDir& d, const std::string& p) { private_file(d, p, 0755); },
       quen_private_file_check::ok},
      {"group may write", [](const TempDir& d, const std::string& p) { private_file(d, p, 0720); },
       quen_private_file_check::open_to_others},
      {"others may write", [](const TempDir& d, const std::string& p) { private_file(d, p, 0702); },
       quen_private_file_check::open_to_others},
      {"missing", [](const TempDir&, const std::string&) {}, quen_private_file_check::missing},
      {"link to a private file",
       [](const TempDir& d, const std::string& p) {
         private_file(d, d.file("target"), 0700);
         ASSERT_EQ(0, symlink(d.file("target").c_str(), p.c_str()));
       },
       quen_private_file_check::link},
      {"directory", [](const TempDir&, const std::string& p) { ASSERT_EQ(0, mkdir(p.c_str(), 0700)); },
       quen_private_file_check::not_regular},
      {"pipe without a writer", [](const TempDir&, const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); },
       quen_private_file_check::not_regular},
      {"private with a second name",
       [](const TempDir& d, const std::string& p) {
         private_file(d, p, 0700);
         ASSERT_EQ(0, link(p.c_str(), d.file("second name").c_str()));
       },
       quen_private_file_check::many_links},
  };
  // Only root can give a file to another user, so the foreign-owner case needs root and an
  // unprivileged uid to chown to.
  if (geteuid() == 0 && quen_test::unprivileged_uid() >= 0) {
    cases.push_back({"another user's",
                     [](const TempDir& d, const std::string& p) {
                       private_file(d, p, 0700);
                       ASSERT_EQ(0, chown(p.c_str(), quen_test::unprivileged_uid(), static_cast<gid_t>(-1)));
                     },
                     quen_private_file_check::foreign_owner});
  } else {
    printf("Not root: the case of a file of another user is left out.\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("candidate");
    c.make(dir, path);
    // Preset so that a refusal is seen to overwrite it with -1.
    int fd = 12345;
    EXPECT_EQ(c.expected, quen_open_private_file(path.c_str(), &fd));
    if (c.expected != quen_private_file_check::ok) {
      EXPECT_EQ(-1, fd);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FD_CLOEXEC, fcntl(fd, F_GETFD) & FD_CLOEXEC);
    char start[2];
    // Reading two bytes at offset 0 shows that the descriptor is open for reading on the file just
    // made.
    EXPECT_EQ(2, pread(fd, start, 2, 0));
    close(fd);
  }
}

}  // namespace
