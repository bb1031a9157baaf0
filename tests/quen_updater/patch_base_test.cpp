// The search for the installed file a patch starts from, over files the
// test lays out: only bytes that hash to a patch's old digest count,
// whatever the local manifest says, and nothing but a private file of this
// user's at an entry's name is read.

#include "quen_updater/patch_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::TempDir;

const char kFake[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class PatchBaseTest : public testing::Test {
 public:
  // Writes contents as name in the directory; returns its SHA-256 digest.
  std::string place(const std::string& name, const std::string& contents) {
    std::string output;
    EXPECT_EQ(0, quen_test::run_command({"sha256sum", dir_.write(name, contents)}, &output));
    return output.substr(0, 64);
  }

  // Adds an entry of name with hash to the local manifest.
  void record(const std::string& name, const std::string& hash) {
    mzu_file_manifest_entry entry;
    entry.name = quen_string_dup(name.c_str());
    entry.hash = quen_string_dup(hash.c_str());
    entry.size = 1;
    installed_.update_entry(&entry);
  }

  // Advertises a patch to "new" from the bytes of old_digest.
  void advertise(const std::string& old_digest) {
    update_patch_line line = {};
    snprintf(line.old_sha256, sizeof line.old_sha256, "%s", old_digest.c_str());
    snprintf(line.new_name, sizeof line.new_name, "new");
    snprintf(line.patch_sha256, sizeof line.patch_sha256, "%s", kFake);
    line.patch_size = 1;
    snprintf(line.patch_name, sizeof line.patch_name, "patch.%d", static_cast<int>(patches_.size()));
    patches_.push_back(line);
  }

  TempDir dir_;
  mzu_file_manifest installed_;
  std::vector<update_patch_line> patches_;
};

struct Case {
  const char* name;
  std::function<void(PatchBaseTest*)> arrange;
  const char* found;  // the installed name the search finds; null: none
  const char* patch;  // and the patch's name
};

class PatchBaseCases : public PatchBaseTest, public testing::WithParamInterface<Case> {};

TEST_P(PatchBaseCases, FindsOnlyBytesThatMatch) {
  GetParam().arrange(this);
  patch_base base;
  const int found = patch_base_find(installed_, dir_.path().c_str(), patches_, "new", &base);
  ASSERT_EQ(GetParam().found != nullptr, found == 1);
  if (!found) {
    EXPECT_EQ(-1, base.fd);
    return;
  }
  EXPECT_EQ(std::string(GetParam().found), base.name.text);
  EXPECT_EQ(std::string(GetParam().patch), base.patch->patch_name);
  struct stat opened, named;
  ASSERT_EQ(0, fstat(base.fd, &opened));
  ASSERT_EQ(0, lstat(dir_.file(GetParam().found).c_str(), &named));
  EXPECT_EQ(named.st_ino, opened.st_ino);
  EXPECT_EQ(named.st_size, base.size);
  close(base.fd);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, PatchBaseCases,
    testing::Values(
        Case{"recorded_and_matching",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("old", "old bytes");
               t->record("old", digest);
               t->advertise(kFake);
               t->advertise(digest);
             },
             "old", "patch.1"},
        // The manifest's word is wrong both ways: the file it names has
        // changed, and the one that matches is recorded under a token.
        Case{"recorded_wrongly",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("first", "old bytes");
               t->record("first", "0123456789abcdef0123");
               t->place("second", "changed");
               t->record("second", digest);
               t->advertise(digest);
             },
             "first", "patch.0"},
        Case{"a_link_to_matching_bytes",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("elsewhere", "old bytes");
               ASSERT_EQ(0, symlink(t->dir_.file("elsewhere").c_str(), t->dir_.file("old").c_str()));
               t->record("old", digest);
               t->advertise(digest);
             },
             nullptr, nullptr},
        // Bytes that match but that another user could have written, or
        // could change through another name, are no base.
        Case{"writable_by_others",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("old", "old bytes");
               ASSERT_EQ(0, chmod(t->dir_.file("old").c_str(), 0666));
               t->record("old", digest);
               t->advertise(digest);
             },
             nullptr, nullptr},
        Case{"with_a_second_name",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("old", "old bytes");
               ASSERT_EQ(0, link(t->dir_.file("old").c_str(), t->dir_.file("second").c_str()));
               t->record("old", digest);
               t->advertise(digest);
             },
             nullptr, nullptr},
        Case{"a_pipe",
             [](PatchBaseTest* t) {
               ASSERT_EQ(0, mkfifo(t->dir_.file("old").c_str(), 0600));
               t->record("old", kFake);
               t->advertise(kFake);
             },
             nullptr, nullptr},
        Case{"patches_for_another_entry_only",
             [](PatchBaseTest* t) {
               const std::string digest = t->place("old", "old bytes");
               t->record("old", digest);
               t->advertise(digest);
               snprintf(t->patches_.back().new_name, sizeof t->patches_.back().new_name, "other");
             },
             nullptr, nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
