/*
 * Tests mzu_file_manifest. It loads a list file into a linked list of entries, reached through
 * entries and next, with lookup by name through get(). It changes the list with update_entry,
 * remove_entry and remove_entries_for_deleted_files, and writes it back with save_file as kHeader
 * plus one line per entry. Loading refuses a file that is not private, keeps the first entry of a
 * repeated name and stops at the first bad line. Saving must leave no .tmp file behind and keep
 * the old file on failure. The fixture gives each test an empty manifest and its own temporary
 * directory.
 */
#include "quen_manifest/mzu_file_manifest.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/forked_child.h"
#include "tests/support/given_entry.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::Given;
using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;

const char kHeader[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

const char kHashA[] = "aaaaaaaaaa0123456789";
const char kHashB[] = "bbbbbbbbbb0123456789";

// Walks next from entries, so names come back in list order.
std::vector<std::string> names(const mzu_file_manifest& manifest) {
  std::vector<std::string> list;
  for (const mzu_file_manifest_entry* e = manifest.entries; e != nullptr; e = e->next) list.push_back(e->name);
  return list;
}

// get() looks up by entry, so a key entry carrying only the name is built for it.
const mzu_file_manifest_entry* find(const mzu_file_manifest& manifest, const char* name) {
  mzu_file_manifest_entry key;
  key.name = quen_string_dup(name);
  return manifest.get(&key);
}

class FileManifestTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Works because members are initialised in declaration order, so dir_ exists before path_ is
  // made.
  std::string path_ = dir_.file("update_manifest.lst");
  mzu_file_manifest manifest_;
};

TEST_F(FileManifestTest, LoadsEntriesInFileOrderSkippingCommentsAndBlankLines) {
  // The \r of the CRLF ending is dropped before the line is parsed, while the trailing blank of
  // 'data/my file ' stays part of the name.
  dir_.write("update_manifest.lst", std::string(kHeader) + kHashA + "        100 client_v1\r\n" +
                                        "  # a comment\n\t\n" + kHashB + " 7 data/my file \n");
  EXPECT_EQ(2, manifest_.load_file(path_.c_str()));
  EXPECT_EQ((std::vector<std::string>{"client_v1", "data/my file "}), names(manifest_));
  const mzu_file_manifest_entry* found = find(manifest_, "data/my file ");
  ASSERT_NE(nullptr, found);
  EXPECT_STREQ(kHashB, found->hash);
  EXPECT_EQ(7, found->size);
  // Lookups are case-sensitive, and get(nullptr) finds nothing.
  EXPECT_EQ(nullptr, find(manifest_, "Client_v1"));
  EXPECT_EQ(nullptr, manifest_.get(nullptr));
}

TEST_F(FileManifestTest, ANameListedAgainKeepsItsFirstEntry) {
  dir_.write("update_manifest.lst", std::string(kHashA) + " 1 client\n" + kHashB + " 2 other\n" + kHashB +
                                        " 3 client\n");
  // Three lines give two entries: the second 'client' is skipped, so its hash and size never
  // replace the first one's.
  EXPECT_EQ(2, manifest_.load_file(path_.c_str()));
  EXPECT_EQ((std::vector<std::string>{"client", "other"}), names(manifest_));
  const mzu_file_manifest_entry* found = find(manifest_, "client");
  ASSERT_NE(nullptr, found);
  EXPECT_STREQ(kHashA, found->hash);
  EXPECT_EQ(1, found->size);
}

TEST_F(FileManifestTest, LoadFailsOnAMissingFileAndStopsAtTheFirstBadLine) {
  EXPECT_EQ(-1, manifest_.load_file(dir_.file("missing").c_str()));
  EXPECT_EQ(nullptr, manifest_.entries);
  dir_.write("update_manifest.lst", std::string(kHashA) + " 1 one\n" + kHashB + " 2 two\nbroken 3 three\n" +
                                        kHashA + " 4 four\n");
  LogCapture log;
  // The bad third line makes load_file return -1 but keeps the two entries read before it; the
  // fourth line is never read.
  EXPECT_EQ(-1, manifest_.load_file(path_.c_str()));
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), names(manifest_));
  EXPECT_NE(nullptr, find(manifest_, "two"));
  EXPECT_EQ("Syntax error in file manifest - bad or missing hash field for line:\nbroken 3 three\n", log.text());
}

// Only a private file of this user's says what is installed: one that
// another user could have put or changed there is not read, and the log
// says why. (The owner's case is in the private-file check's own tests.)
TEST_F(FileManifestTest, OnlyAPrivateFileIsRead) {
  const std::string text = std::string(kHashA) + " 1 client\n";
  // Each case makes the manifest at path in the folder case_N/.
  const struct {
    const char* what;
    std::function<void(const std::string& folder, const std::string& path)> make;
    const char* why;
  } cases[] = {
      {"others may write it",
       [&](const std::string& folder, const std::string&) {
         // Mode 0602 lets other users write the file.
         chmod(dir_.write(folder + "/update_manifest.lst", text).c_str(), 0602);
       },
       "may be written by other users"},
      {"a link to a private file",
       [&](const std::string& folder, const std::string& path) {
         symlink(dir_.write(folder + "/elsewhere.lst", text).c_str(), path.c_str());
       },
       "is a symbolic link"},
      {"a second name of a private file",
       [&](const std::string& folder, const std::string& path) {
         link(dir_.write(folder + "/elsewhere.lst", text).c_str(), path.c_str());
       },
       "has other names (hard links)"},
      {"a directory", [&](const std::string&, const std::string& path) { mkdir(path.c_str(), 0700); },
       "is not a regular file"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case_" + std::to_string(++number);
    // An empty file puts the case folder in place before make runs, which the link and mkdir cases
    // need.
    dir_.write(folder + "/other", "");
    const std::string path = dir_.file(folder + "/update_manifest.lst");
    c.make(folder, path);
    LogCapture log;
    mzu_file_manifest manifest;
    EXPECT_EQ(-1, manifest.load_file(path.c_str()));
    EXPECT_EQ(nullptr, manifest.entries);
    EXPECT_EQ("The manifest file '" + path + "' is not read: it " + c.why + ".\n", log.text());
  }
}

TEST_F(FileManifestTest, SavesHeaderAndLinesThatLoadBackByteForByte) {
  std::string text = std::string(kHeader) + "0123456789abcdef0123      12345 client_v1\n" + kHashB +
                     "          0 data/with blanks \n";
  dir_.write("update_manifest.lst", text);
  ASSERT_EQ(2, manifest_.load_file(path_.c_str()));
  std::string copy = dir_.file("copy.lst");
  EXPECT_EQ(1, manifest_.save_file(copy.c_str()));
  EXPECT_EQ(text, read_file(copy));
  struct stat info;
  // A successful save must leave no copy.tmp behind.
  EXPECT_NE(0, stat((copy + ".tmp").c_str(), &info)) << "no temporary file is left";
}

TEST_F(FileManifestTest, UpdateEntryAddsNewNamesFirstAndChangesKnownOnesInPlace) {
  dir_.write("update_manifest.lst", std::string(kHashA) + " 1 one\n" + kHashA + " 2 two\n");
  ASSERT_EQ(2, manifest_.load_file(path_.c_str()));
  Given changed("two", kHashB, 22);
  Given added("three", kHashB, 3);
  // update_entry puts a new name at the head of the list and changes a known one in place. An
  // entry without a hash and a null entry add nothing, so the file lists three, one, two.
  manifest_.update_entry(&changed.entry);
  manifest_.update_entry(&added.entry);
  Given no_hash("four", nullptr, 4);
  manifest_.update_entry(&no_hash.entry);
  manifest_.update_entry(nullptr);
  ASSERT_EQ(1, manifest_.save_file(path_.c_str()));
  EXPECT_EQ(std::string(kHeader) + kHashB + "          3 three\n" + kHashA + "          1 one\n" + kHashB +
                "         22 two\n",
            read_file(path_));
  // The manifest holds a different hash pointer from the one the Given entry holds.
  EXPECT_NE(changed.entry.hash, find(manifest_, "two")->hash) << "the manifest keeps its own copy";
}

TEST_F(FileManifestTest, RemoveEntryDropsOneNameFromTheListAndTheTable) {
  dir_.write("update_manifest.lst", std::string(kHashA) + " 1 one\n" + kHashA + " 2 two\n" + kHashA + " 3 three\n");
  ASSERT_EQ(3, manifest_.load_file(path_.c_str()));
  // remove_entry returns 1 when it takes a name out, and 0 for a name it does not hold or for
  // null.
  EXPECT_EQ(1, manifest_.remove_entry("two"));
  EXPECT_EQ(0, manifest_.remove_entry("two"));
  EXPECT_EQ(0, manifest_.remove_entry(nullptr));
  EXPECT_EQ((std::vector<std::string>{"one", "three"}), names(manifest_));
  EXPECT_EQ(nullptr, find(manifest_, "two"));
}

TEST_F(FileManifestTest, DropsEntriesWhoseFileIsMissingOrNotARegularFile) {
  dir_.write("files/kept", "x");
  dir_.write("files/sub/also kept", "x");
  ASSERT_TRUE(quen_test::make_dirs(dir_.file("files/a directory")));
  for (const char* name : {"kept", "missing", "sub/also kept", "a directory"}) {
    Given entry(name, kHashA, 1);
    manifest_.update_entry(&entry.entry);
  }
  // The result is the number of entries left: 'missing' and 'a directory' go, and 2 stay.
  // update_entry added each name at the head, so the list reads in reverse order of adding.
  EXPECT_EQ(2, manifest_.remove_entries_for_deleted_files(dir_.file("files").c_str()));
  EXPECT_EQ((std::vector<std::string>{"sub/also kept", "kept"}), names(manifest_));
  EXPECT_EQ(nullptr, find(manifest_, "missing"));
  EXPECT_EQ(nullptr, find(manifest_, "a directory"));
  // Without a directory the names are relative to the working directory.
  EXPECT_EQ(0, manifest_.remove_entries_for_deleted_files(""));
  EXPECT_EQ(nullptr, manifest_.entries);
  EXPECT_EQ(0, manifest_.remove_entries_for_deleted_files(nullptr));
}

TEST_F(FileManifestTest, ReportsShortHashesAndWritesThemAnyway) {
  Given entry("client", "0123456789abcdef", 5);
  manifest_.update_entry(&entry.entry);
  LogCapture log;
  EXPECT_EQ(1, manifest_.save_file(path_.c_str()));
  // Sixteen characters is logged as a short hash, and the hash is still written unchanged.
  EXPECT_EQ("Error in mzu_file_manifest::save_file(), file 'client' had short hash len of 16.\n\n", log.text());
  EXPECT_EQ(std::string(kHeader) + "0123456789abcdef          5 client\n", read_file(path_));
}

// A save that cannot complete reports the failure and leaves the old file
// as it was, with no temporary file behind.
TEST_F(FileManifestTest, AFailedSaveKeepsTheOldFile) {
  const std::string old_text = std::string(kHeader) + kHashA + "          1 old\n";
  Given entry("new", kHashB, 2);
  manifest_.update_entry(&entry.entry);
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> arrange;
  } cases[] = {
      {"temporary name taken by a directory", path_, [&]() { quen_test::make_dirs(path_ + ".tmp/x"); }},
      {"target is a directory", dir_.file("dir.lst"), [&]() { quen_test::make_dirs(dir_.file("dir.lst/x")); }},
      {"directory missing", dir_.file("missing/update_manifest.lst"), []() {}},
  };
  for (const Case& c : cases) {
    quen_test::write_file(path_, old_text);
    // Each case starts from the old file and sets up its own failure. The first case's .tmp
    // directory is taken out afterwards so it cannot affect the next case.
    c.arrange();
    LogCapture log;
    EXPECT_EQ(0, manifest_.save_file(c.path.c_str())) << c.what;
    EXPECT_EQ("Error in mzu_file_manifest::save_file() - unable to save file '" + c.path + "'.\n", log.text())
        << c.what;
    // Whatever the target, path_ must keep its old text.
    EXPECT_EQ(old_text, read_file(path_)) << c.what;
    quen_test::remove_tree(path_ + ".tmp");
  }
  struct stat info;
  // The failed save to dir.lst leaves no dir.lst.tmp either.
  EXPECT_NE(0, stat(dir_.file("dir.lst.tmp").c_str(), &info));
}

TEST_F(FileManifestTest, AWriteThatRunsOutOfRoomKeepsTheOldFile) {
  const std::string old_text = std::string(kHeader) + kHashA + "          1 old\n";
  quen_test::write_file(path_, old_text);
  Given entry("new", kHashB, 2);
  manifest_.update_entry(&entry.entry);
  std::string path = path_;
  mzu_file_manifest* manifest = &manifest_;
  // No file of the child may grow beyond 64 bytes, less than the header.
  int status = quen_test::run_in_child([path, manifest]() {
    // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a signal that
    // ends the child.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both 64 bytes, set in the child so the test process keeps its own
    // limit.
    struct rlimit limit = {64, 64};
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    CHILD_CHECK(manifest->save_file(path.c_str()) == 0);
    return 0;
  });
  // Status 0 means every CHILD_CHECK held, including that save_file returned 0.
  EXPECT_EQ(0, status);
  EXPECT_EQ(old_text, read_file(path_));
  struct stat info;
  EXPECT_NE(0, stat((path_ + ".tmp").c_str(), &info));
}

}  // namespace
