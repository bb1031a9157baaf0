/*
 * Tests the two name rules applied to names in a manifest. update_file_name_refusal gives null for
 * a name it accepts and a fixed reason string otherwise. update_launcher_build_name_refusal also
 * refuses separators and a longer list of reserved names. The manifest parser reports these same
 * reasons inside its syntax errors.
 */
#include "quen_manifest/update_file_name.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(UpdateFileNameTest, TakesPlainNamesBlanksAndSubdirectories) {
  // '.' and '..' are refused only as whole components, and reserved names only as a whole first
  // component, so 'a..b', 'lock.tmp2' and 'sub/lock.tmp' pass; 255 bytes is the longest name
  // taken.
  for (const std::string& name : {
           std::string("tessel_client_1.096"),
           std::string("client v1 "),
           std::string("bin/sub/client"),
           std::string("a..b/..."),
           std::string("..x/.hidden/x.."),
           std::string("lock.tmp2"),
           std::string("download.tmpx"),
           std::string("sub/lock.tmp"),
           std::string("sub/download.tmp.abc"),
           std::string("\xc3\xa9t\xc3\xa9"),
           std::string(255, 'n'),
       }) {
    EXPECT_EQ(nullptr, update_file_name_refusal(name.c_str())) << name;
  }
}

TEST(UpdateFileNameTest, RefusesWithAReason) {
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {
      {"", "the name is empty"},
      {std::string(256, 'n'), "the name is longer than 255 bytes"},
      {"tab\tinside", "the name holds a control character"},
      {"cr\rinside", "the name holds a control character"},
      {"ends_in_cr\r", "the name holds a control character"},
      {"line\nfeed", "the name holds a control character"},
      {"bell\a", "the name holds a control character"},
      {std::string("\x01") + "start", "the name holds a control character"},
      {"del\x7f", "the name holds a control character"},
      {"/etc/client", "the name is absolute"},
      {"\\client", "the name is absolute"},
      {"..", "the name has an empty, '.' or '..' component"},
      {".", "the name has an empty, '.' or '..' component"},
      {"../client", "the name has an empty, '.' or '..' component"},
      {"bin/..", "the name has an empty, '.' or '..' component"},
      {"bin\\..\\..\\client", "the name has an empty, '.' or '..' component"},
      {"./lock.tmp", "the name has an empty, '.' or '..' component"},
      {"bin//client", "the name has an empty, '.' or '..' component"},
      {"bin/", "the name has an empty, '.' or '..' component"},
      {"manifest_macos_executables.txt.gz", "the launcher keeps this name for a file of its own"},
      {"update_manifest.lst", "the launcher keeps this name for a file of its own"},
      {"update_manifest.lst.tmp", "the launcher keeps this name for a file of its own"},
      {"download.tmp", "the launcher keeps this name for a file of its own"},
      {"download.tmp.k3j9x0qa", "the launcher keeps this name for a file of its own"},
      {"lock.tmp", "the launcher keeps this name for a file of its own"},
      {"LOCK.TMP", "the launcher keeps this name for a file of its own"},
      {"lock.tmp/client", "the launcher keeps this name for a file of its own"},
      {"download.tmp.x\\client", "the launcher keeps this name for a file of its own"},
      {"PATCH.1.2", "the name is kept for patch files"},
      {"patch.x/client", "the name is kept for patch files"},
  };
  for (const Case& c : cases) {
    // EXPECT_STREQ compares the text and fails when a reason comes back null.
    const char* reason = update_file_name_refusal(c.name.c_str());
    EXPECT_STREQ(c.reason, reason) << c.name;
  }
}

// A launcher build becomes a folder of its name holding the build under
// the same name and the launcher's own files: one file name, none of them.
TEST(UpdateFileNameTest, LauncherBuildsHaveOnePlainNameOfNoFileOfTheirFolder) {
  // Separators are refused here, although update_file_name_refusal takes them in an ordinary name.
  const char kOneName[] = "a launcher build's name is one file name, without '/' or '\\'";
  const char kOwnFile[] = "the launcher keeps this name for a file of its own";
  struct Case {
    std::string name;
    const char* reason;  // null: taken
  } cases[] = {
      {"tessel_launcher_1.097", nullptr},
      {"launcher_trial.txt2", nullptr},
      {"tessel_launcher_9/x", kOneName},
      {"z/launcher_trial.txt", kOneName},
      {"tessel_launcher_9\\x", kOneName},
      {"launcher_trial.txt", kOwnFile},
      {"Launcher_Trial.TXT", kOwnFile},
      {"launcher_trial.txt.tmp", kOwnFile},
      {"update_manifest.lst", kOwnFile},
      {"download.partial.info", kOwnFile},
      {"download.tmp.k3j9x0qa", kOwnFile},
      {"lock.tmp", kOwnFile},
      {"xx-rw-test.qqq", kOwnFile},
      {"../tessel_launcher", "the name has an empty, '.' or '..' component"},
      {"tab\tinside", "the name holds a control character"},
      {"patch.1.2", "the name is kept for patch files"},
  };
  // A null expected reason passes only when the name is taken.
  for (const Case& c : cases) {
    EXPECT_STREQ(c.reason, update_launcher_build_name_refusal(c.name.c_str())) << c.name;
  }
}

}  // namespace
