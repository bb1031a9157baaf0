// Runs the real tessel_publish program on directories made by the test and
// checks what it leaves behind with independent tools: gzip to inflate the
// manifest, sha256sum for the digests.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;

const char kManifest[] = "manifest_macos_executables.txt.gz";

struct Outcome {
  int status;
  std::string output;  // standard output and error
};

std::string tool_path() {
  return quen_test::built_path("tools/tessel_publish");
}

Outcome publish(std::vector<std::string> args) {
  args.insert(args.begin(), tool_path());
  Outcome run;
  run.status = run_command(args, &run.output, true);
  return run;
}

// The manifest of directory, inflated by gzip.
std::string inflated_manifest(const std::string& directory) {
  std::string text;
  EXPECT_EQ(0, run_command({"gzip", "-dc", directory + "/" + kManifest}, &text));
  return text;
}

std::string sha256sum_of(const std::string& path) {
  std::string output;
  EXPECT_EQ(0, run_command({"sha256sum", path}, &output));
  return output.substr(0, 64);
}

// Every entry of directory: a regular file's contents, "<dir>" for a
// directory, "<other>" otherwise.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = directory + "/" + name;
    struct stat info;
    lstat(path.c_str(), &info);
    entries[name] = S_ISREG(info.st_mode) ? read_file(path) : S_ISDIR(info.st_mode) ? "<dir>" : "<other>";
  }
  closedir(dir);
  return entries;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

class TesselPublishTest : public testing::Test {
 protected:
  std::string source() const { return dir_.file("source"); }
  std::string out() const { return dir_.file("out"); }
  void add(const std::string& name, const std::string& contents) { dir_.write("source/" + name, contents); }

  // Checks that out() holds byte-identical copies of the source files
  // named, in this order, in a manifest of lines "%s %10d %s\n" with the
  // SHA-256 digest, the size and the name, and nothing else.
  void expect_published(const std::vector<std::string>& newest_first) {
    std::string expected;
    std::map<std::string, std::string> expected_files;
    for (const std::string& name : newest_first) {
      std::string contents = read_file(source() + "/" + name);
      char size[16];
      snprintf(size, sizeof(size), " %10d ", static_cast<int>(contents.size()));
      expected += sha256sum_of(source() + "/" + name) + size + name + "\n";
      expected_files[name] = contents;
    }
    EXPECT_EQ(expected, inflated_manifest(out()));
    std::map<std::string, std::string> files = snapshot(out());
    files.erase(kManifest);
    EXPECT_EQ(expected_files, files);
  }

  TempDir dir_;
};

TEST_F(TesselPublishTest, PublishesCopiesAndAManifestWithEachKindsNewestNameFirst) {
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  add("tessel_client_1.095", "old plain client");
  add("tessel_client_1.096", large);
  add("tessel_client_beta_1.096", "older beta");
  add("tessel_client_beta_1.097", "");
  add("notes/readme.txt", "not at the top level");
  ASSERT_EQ(0, symlink("tessel_client_1.096", (source() + "/latest").c_str()));

  Outcome run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  // The launcher takes the first name with "beta" and the first without it
  // as the newest of each kind.
  expect_published({"tessel_client_beta_1.097", "tessel_client_beta_1.096", "tessel_client_1.096",
                    "tessel_client_1.095"});
  EXPECT_NE(std::string::npos, run.output.find("skipping 'latest'")) << run.output;

  // A new release and a rebuilt file replace their old versions and the
  // manifest; a file gone from the source stays, unlisted.
  add("tessel_client_1.097", "new plain client");
  add("tessel_client_1.096", "rebuilt");
  ASSERT_EQ(0, unlink((source() + "/tessel_client_1.095").c_str()));
  run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("old plain client", read_file(out() + "/tessel_client_1.095"));
  ASSERT_EQ(0, unlink((out() + "/tessel_client_1.095").c_str()));
  expect_published({"tessel_client_beta_1.097", "tessel_client_beta_1.096", "tessel_client_1.097",
                    "tessel_client_1.096"});
}

TEST_F(TesselPublishTest, AnEmptySourceGivesAnEmptyManifest) {
  ASSERT_TRUE(quen_test::make_dirs(source()));
  Outcome run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("", inflated_manifest(out()));
}

TEST_F(TesselPublishTest, BadUsageIsRefusedWithoutWriting) {
  add("tessel_client_1", "x");
  std::vector<std::vector<std::string>> cases = {
      {}, {source()}, {source(), out(), out()}, {"", out()}, {source(), ""}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.size());
    Outcome run = publish(args);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("usage: tessel_publish SOURCE_DIR OUT_DIR")) << run.output;
    EXPECT_FALSE(exists(out()));
  }
}

// Asked for, the usage goes to the standard output and counts as success.
TEST_F(TesselPublishTest, HelpPrintsTheUsageOnTheStandardOutput) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    std::string output;
    EXPECT_EQ(0, run_command({tool_path(), option}, &output));
    EXPECT_EQ(0u, output.find("usage: tessel_publish SOURCE_DIR OUT_DIR\n")) << output;
  }
}

TEST_F(TesselPublishTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"two words", "two\\x20words"},
      {"tab\tname", "tab\\x09name"},
      {"line\nfeed", "line\\x0afeed"},
      {"ends_in_cr\r", "ends_in_cr\\x0d"},
      {"bell\a", "bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"a..b", "a..b"},
      {"#1", "#1"},
      {kManifest, kManifest},
      {"update_manifest.lst", "update_manifest.lst"},
      {"download.tmp", "download.tmp"},
      {"lock.tmp", "lock.tmp"},
  };
  add("tessel_client_1", "fine");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    add(c.name, "bad");
    Outcome run = publish({source(), out()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(std::string("refusing '") + c.shown + "'")) << run.output;
    EXPECT_FALSE(exists(out()));
    ASSERT_EQ(0, unlink((source() + "/" + c.name).c_str()));
  }
}

TEST_F(TesselPublishTest, AFileTooLargeForTheManifestIsRefused) {
  std::string path = dir_.write("source/tessel_client_huge", "");
  ASSERT_EQ(0, truncate(path.c_str(), 2147483648LL));  // sparse: no disk space used
  Outcome run = publish({source(), out()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("refusing 'tessel_client_huge'")) << run.output;
  EXPECT_FALSE(exists(out()));
}

TEST_F(TesselPublishTest, InputAndOutputErrorsLeaveTheOutputAsItWas) {
  dir_.write("out/manifest_macos_executables.txt.gz", "old manifest");
  dir_.write("out/tessel_client_0", "old client");
  dir_.write("blocker", "a regular file");
  add("tessel_client_1", "new client");
  struct Case {
    std::string source;
    std::string out;
    const char* message;
  } cases[] = {
      {dir_.file("missing"), out(), "cannot open source directory"},
      {dir_.file("missing"), dir_.file("new_out"), "cannot open source directory"},
      {dir_.file("blocker"), out(), "cannot open source directory"},
      {source(), dir_.file("blocker"), "cannot use output directory"},
      {source(), dir_.file("blocker/out"), "cannot use output directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.out);
    std::map<std::string, std::string> before = snapshot(dir_.path());
    std::map<std::string, std::string> out_before = snapshot(out());
    Outcome run = publish({c.source, c.out});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_EQ(before, snapshot(dir_.path()));
    EXPECT_EQ(out_before, snapshot(out()));
  }
}

TEST_F(TesselPublishTest, AFailedCopyKeepsTheOldManifestAndLeavesNoTemporaryFile) {
  dir_.write("out/manifest_macos_executables.txt.gz", "old manifest");
  ASSERT_TRUE(quen_test::make_dirs(out() + "/tessel_client_1/in_the_way"));
  add("tessel_client_1", "cannot replace a directory");
  add("tessel_client_2", "published before the failure");
  Outcome run = publish({source(), out()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.output.find("cannot move")) << run.output;
  std::map<std::string, std::string> expected = {
      {kManifest, "old manifest"},
      {"tessel_client_1", "<dir>"},
      {"tessel_client_2", "published before the failure"},
  };
  EXPECT_EQ(expected, snapshot(out()));
}

}  // namespace
