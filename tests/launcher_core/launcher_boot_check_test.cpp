/*
 * Tests the check made before a client is booted: launcher_check_boot_file compares a file's bytes
 * with the SHA-256 hex its manifest entry lists, and launcher_describe_boot_refusal turns a failed
 * check into a log line. In these cases only a passing check hands back an open descriptor; each
 * refusal gives -1 and a line that names the client.
 */
#include "launcher_core/launcher_boot_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::sha256_hex;
using quen_test::TempDir;

// The passing case lists this script's digest; the other cases change the hash or the path
// instead.
const char kClient[] = "#!/bin/sh\nexit 0\n";

// Each case checks a private file holding kClient (or a link to one)
// against a hash text; the file's own checks are quen_private_file's.
TEST(LauncherBootCheckTest, OnlyTheBytesOfTheEntrysDigestPass) {
  const std::string digest = sha256_hex(kClient);
  // A well-formed digest of different bytes, so the result is a mismatch and not a missing digest.
  std::string other = sha256_hex("#!/bin/sh\nexit 1\n");
  struct Case {
    const char* what;
    // Null stands for a client with no manifest entry, and its line is expected to read like that
    // of a listed token that is not a digest.
    const char* hash;
    bool link;
    launcher_boot_check expected;
    const char* line;
  } cases[] = {
      {"its digest", digest.c_str(), false, launcher_boot_check::ok, ""},
      {"another digest", other.c_str(), false, launcher_boot_check::mismatch,
       "Not booting 'game_1': its bytes do not match the SHA-256 digest of its manifest entry; it is dropped from "
       "the local manifest and will be fetched again.\n"},
      {"a version token", "0123456789abcdef0123", false, launcher_boot_check::no_digest,
       "Not booting 'game_1': its manifest entry has no SHA-256 digest; it is dropped from the local manifest and "
       "will be fetched again.\n"},
      {"no entry", nullptr, false, launcher_boot_check::no_digest, "Not booting 'game_1': its manifest entry has no"},
      {"a link to the right bytes", digest.c_str(), true, launcher_boot_check::file_refused,
       "Not booting 'game_1': its file is a symbolic link; it is dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string target = dir.write("client", kClient);
    // Mode 0700 keeps the file's own checks from refusing it, so each case turns on the hash or on
    // the link.
    ASSERT_EQ(0, chmod(target.c_str(), 0700));
    std::string path = target;
    if (c.link) {
      path = dir.file("link");
      // The link points at the right bytes, so its refusal comes from being a link and not from
      // the hash.
      ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    }
    launcher_boot_candidate candidate = launcher_check_boot_file(path.c_str(), c.hash);
    EXPECT_EQ(c.expected, candidate.check);
    if (c.expected == launcher_boot_check::ok) {
      ASSERT_GE(candidate.fd, 0);
      char start[2];
      // Reading two bytes at offset 0 shows the descriptor is open for reading on the checked
      // file.
      EXPECT_EQ(2, pread(candidate.fd, start, 2, 0));
      close(candidate.fd);
      continue;
    }
    EXPECT_EQ(-1, candidate.fd);
    Buffer line;
    launcher_describe_boot_refusal("game_1", candidate, &line);
    // Position 0 means the line must begin with the expected text; the shorter expected texts test
    // only a prefix.
    EXPECT_EQ(0u, std::string(line.text).find(c.line)) << line.text;
  }
}

}  // namespace
