// The file updater's fetch through a patch, against nginx on loopback: an
// installed build, the next build and a patch between them made by the
// zstd program (--patch-from). nginx's access log shows what was fetched.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "quen_manifest/update_patch_line.h"
#include "quen_updater/quen_file_updater.h"
#include "tests/support/child_process.h"
#include "tests/support/given_entry.h"
#include "tests/support/nginx_server.h"
#include "tests/support/release_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;

// Server-side root of the update tree. served_path() strips its leading slash to place files under
// nginx's document directory, and requested() expects this full form.
const char kRoot[] = "/downloads/tessel_v3";
const char kOld[] = "client_1.096";
const char kNew[] = "client_1.097";

std::string sha256_of(const std::string& path) {
  std::string output;
  EXPECT_EQ(0, run_command({"sha256sum", path}, &output));
  // sha256sum prints the 64 hex digits of the digest, then a space and the path, so the first 64
  // characters are the digest text.
  return output.substr(0, 64);
}

// What the updater tells its user: its lines, and the overall progress.
struct Heard {
  std::vector<std::string> lines;
  // Done and total are each cut to whole numbers, e.g. 12345.0 and 300000.0 give "12345 of
  // 300000".
  std::vector<std::string> totals;  // "done of total"
};

// heard is the user_data pointer SetUp hands the updater, so it must point at a Heard.
void record_line(void* heard, const char* text) { static_cast<Heard*>(heard)->lines.push_back(text); }

void record_total(void* heard, double done, double total) {
  static_cast<Heard*>(heard)->totals.push_back(std::to_string(static_cast<long>(done)) + " of " +
                                                std::to_string(static_cast<long>(total)));
}

class FileUpdaterPatchTest : public testing::Test {
 public:
  void SetUp() override {
    // new_ is derived from old_, and make_patch reads new_, so both builds must exist before the
    // patch is made. Each digest is taken from the file as written, where the updater will find
    // it.
    old_ = quen_test::build_bytes(300000, 1);
    new_ = quen_test::next_build(old_, 2);
    new_digest_ = sha256_of(www_.write(served_path(kNew), new_));
    old_digest_ = sha256_of(home_.write("executables/" + std::string(kOld), old_));
    patch_ = make_patch(old_, "good");
    // The access_log directive sends nginx's log into www_, where requested() reads back each GET.
    ASSERT_TRUE(nginx_.start(www_.path(), "access_log " + www_.file("access.log") + ";"));
    ASSERT_EQ(1, server_.resolve("127.0.0.1", nginx_.port(), kRoot));
    updater_.user_data = &heard_;
    updater_.print_status_callback = record_line;
    updater_.total_progress_callback = record_total;
    ASSERT_EQ(1, updater_.set_download_target_directory(home_.file("executables").c_str()));
    ASSERT_EQ(1, updater_.set_download_tmp_filename(home_.file("executables/download.tmp").c_str()));
    updater_.set_partial_download_filename(home_.file("executables/download.partial").c_str());
  }

  // e.g. "client_1.097" becomes "downloads/tessel_v3/client_1.097", relative to www_, which nginx
  // serves as its root.
  static std::string served_path(const std::string& name) { return std::string(kRoot + 1) + "/" + name; }

  // A patch from from to the new build, made by zstd.
  std::string make_patch(const std::string& from, const std::string& name) {
    // zstd takes from as the reference (--patch-from) and writes the patch to scratch_/name. -f
    // lets a name be made again, and -q keeps zstd's output to errors, which the failure message
    // shows.
    const std::string old_path = scratch_.write(name + ".old", from);
    const std::string new_path = scratch_.write(name + ".new", new_);
    std::string output;
    EXPECT_EQ(0, run_command({"zstd", "-q", "-f", "--patch-from=" + old_path, new_path, "-o",
                              scratch_.file(name)},
                             &output, true))
        << output;
    return read_file(scratch_.file(name));
  }

  // Records the installed old build in the local manifest under hash.
  void record_old(const std::string& hash) {
    // One line in the form "hash size name". use_local_manifest must then load it, and the tests
    // take the installed build as a patch source only when this hash is old_digest_.
    home_.write("executables/update_manifest.lst", hash + " " + std::to_string(old_.size()) + " " + kOld + "\n");
    ASSERT_EQ(1, updater_.use_local_manifest(home_.file("executables/update_manifest.lst").c_str()));
  }

  // Advertises bytes as the patch from old_digest to the new build, with
  // the digest and size of advertised, under its name; serves it unless
  // bytes is empty.
  void advertise(const std::string& bytes, const std::string& advertised) {
    // Zero-filled first so each text field ends in a NUL. snprintf cuts any longer text to the
    // field's size.
    update_patch_line line = {};
    snprintf(line.old_sha256, sizeof line.old_sha256, "%s", old_digest_.c_str());
    snprintf(line.new_name, sizeof line.new_name, "%s", kNew);
    // The digest and size describe advertised, not bytes, so a case can serve bytes that differ
    // from what the line promises, as the damaged patch does.
    const std::string digest = sha256_of(scratch_.write("advertised", advertised));
    snprintf(line.patch_sha256, sizeof line.patch_sha256, "%s", digest.c_str());
    line.patch_size = static_cast<int>(advertised.size());
    // The name carries both digests: "patch.<old digest>.<new digest>".
    patch_name_ = "patch." + old_digest_ + "." + new_digest_;
    snprintf(line.patch_name, sizeof line.patch_name, "%s", patch_name_.c_str());
    patches_.push_back(line);
    // With nothing written, the patch path holds no file, which the not_on_the_server case needs.
    if (!bytes.empty()) www_.write(served_path(patch_name_), bytes);
  }

  // Updates the new build's entry with the advertised patches.
  void update() {
    // Every test goes through here. So each one, failure cases included, must end with the new
    // build installed and exactly one file updated; said() is shown on failure.
    quen_test::Given entry(kNew, new_digest_.c_str(), static_cast<int>(new_.size()));
    PointerArray<const mzu_file_manifest_entry> list;
    list.push(&entry.entry);
    // patches_ lives in the fixture, so this pointer stays valid through the whole update.
    updater_.patches = &patches_;
    EXPECT_EQ(0, updater_.update(server_, list));
    EXPECT_EQ(1, updater_.files_updated) << said();
    EXPECT_EQ(new_, read_file(home_.file("executables/" + std::string(kNew))));
  }

  // The paths nginx was asked for, in order.
  std::vector<std::string> requested() const {
    std::vector<std::string> paths;
    std::istringstream lines(read_file(www_.file("access.log")));
    for (std::string line; std::getline(lines, line);) {
      // nginx logs the request line in quotes, e.g. "GET /downloads/tessel_v3/client_1.097
      // HTTP/1.1". Skipping the 5 characters of the quote and "GET " and stopping at the next
      // space leaves the path.
      const size_t at = line.find("\"GET ");
      if (at != std::string::npos) paths.push_back(line.substr(at + 5, line.find(' ', at + 5) - at - 5));
    }
    return paths;
  }

  std::string said() const {
    std::string text;
    for (const std::string& line : heard_.lines) text += line + "\n";
    return text;
  }

  // The files the update left in the executables directory.
  std::vector<std::string> left() const { return quen_test::directory_names(home_.file("executables")); }

  // Serves the update tree and holds nginx's access log.
  TempDir www_;
  TempDir home_;
  // Holds zstd's inputs and outputs and the file advertise() hashes, apart from both the served
  // tree and the install.
  TempDir scratch_;
  quen_test::NginxServer nginx_;
  quen_http_endpoint server_;
  quen_file_updater updater_;
  Heard heard_;
  std::vector<update_patch_line> patches_;
  std::string old_, new_, old_digest_, new_digest_, patch_, patch_name_;
};

TEST_F(FileUpdaterPatchTest, AMatchingInstalledBuildFetchesOnlyThePatch) {
  record_old(old_digest_);
  advertise(patch_, patch_);
  update();
  // Progress counts patch bytes. The line reports the patch size against the new build's size, and
  // the last total is the patch size against itself.
  const std::string size = std::to_string(patch_.size());
  EXPECT_EQ("Patched '" + std::string(kOld) + "' to '" + kNew + "': " + size + " of " + std::to_string(new_.size()) +
                " bytes downloaded.\n",
            said());
  EXPECT_EQ(size + " of " + size, heard_.totals.back());
  // Only the patch was requested; the new build itself never was.
  EXPECT_EQ(std::vector<std::string>{std::string(kRoot) + "/" + patch_name_}, requested());
  // The patch must be under a tenth of the build, so fetching it is plainly cheaper than fetching
  // the whole file.
  EXPECT_LT(patch_.size() * 10, new_.size());
  const std::vector<std::string> expected = {kOld, kNew, "update_manifest.lst"};
  std::vector<std::string> files = left();
  // Sorted here, so the listing's order is not relied on.
  std::sort(files.begin(), files.end());
  // The old build stays beside the new one, and no download temporary or partial file is left.
  EXPECT_EQ(expected, files);
}

// A patch the disk cannot hold (one advertised larger than the file, say)
// fails to be written, but the whole file that follows fits: the file is
// installed, and no write failure is left to call the disk full.
TEST_F(FileUpdaterPatchTest, APatchTheDiskCouldNotHoldLeavesNoFailureOnceTheWholeFileIsIn) {
  quen_test::SmallDisk disk(home_.file("executables"), 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  // The mount covers what SetUp wrote in executables. So the old build is written again onto the
  // small disk, and it must still have the digest advertise() uses.
  ASSERT_EQ(old_digest_, sha256_of(home_.write("executables/" + std::string(kOld), old_)));
  record_old(old_digest_);
  // This patch is advertised honestly, and at 900000 bytes it is far larger than the whole new
  // build of 300000-odd bytes.
  const std::string too_large = quen_test::build_bytes(900000, 3);
  advertise(too_large, too_large);
  update();
  // Neither counter may keep a trace of the failed patch write once the whole file has come.
  EXPECT_EQ(0, updater_.write_failures);
  EXPECT_EQ(0, updater_.download_failures);
  EXPECT_NE(std::string::npos, said().find("The patch for '" + std::string(kNew) + "' could not be used")) << said();
}

// Every failure says why in one line and fetches the whole file.
struct FailureCase {
  const char* name;
  std::function<void(FileUpdaterPatchTest*)> arrange;
  // why is the exact reason expected inside the one line said.
  const char* why;  // null: no patch is tried
};

class PatchFailureTest : public FileUpdaterPatchTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(PatchFailureTest, FetchesTheWholeFile) {
  // Each case starts from a correct record of the installed build, so only what arrange changes
  // can make the patch fail.
  record_old(old_digest_);
  GetParam().arrange(this);
  update();
  const std::string whole = std::string(kRoot) + "/" + kNew;
  if (GetParam().why) {
    EXPECT_EQ("The patch for '" + std::string(kNew) + "' could not be used: " + GetParam().why +
                  "; downloading the whole file.\n",
              said());
    // The patch may have been tried first, but the last request must be for the whole file.
    EXPECT_EQ(whole, requested().back());
  } else {
    EXPECT_EQ("", said());
    EXPECT_EQ(std::vector<std::string>{whole}, requested());
  }
  // Progress ends at the whole file's size, not the patch's.
  EXPECT_EQ(std::to_string(new_.size()) + " of " + std::to_string(new_.size()), heard_.totals.back());
  // Neither download.tmp nor download.partial, nor anything else beginning with "download.", may
  // remain.
  for (const std::string& name : left()) EXPECT_EQ(std::string::npos, name.find("download.")) << name;
}

// Each case's name becomes its test's name through the generator at the end, so the names use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Patches, PatchFailureTest,
    testing::Values(
        FailureCase{"not_on_the_server", [](FileUpdaterPatchTest* t) { t->advertise("", t->patch_); },
                    "it could not be downloaded"},
        FailureCase{"damaged_on_the_server",
                    [](FileUpdaterPatchTest* t) {
                      std::string damaged = t->patch_;
                      // Flips the lowest bit of the middle byte. The line still describes the
                      // original patch, so only the digest check can catch this.
                      damaged[damaged.size() / 2] ^= 1;
                      t->advertise(damaged, t->patch_);
                    },
                    "it does not match its manifest line"},
        FailureCase{"made_from_another_build",
                    [](FileUpdaterPatchTest* t) {
                      // A patch from other bytes, advertised with its own digest and size. It
                      // passes the manifest check and fails only when applied.
                      const std::string other = t->make_patch(quen_test::next_build(t->old_, 7), "other");
                      t->advertise(other, other);
                    },
                    "the patch is damaged or was made for other bytes"},
        FailureCase{"made_for_another_size",
                    [](FileUpdaterPatchTest* t) {
                      const std::string saved = t->new_;
                      // The patch's output is one byte longer than the new build. new_ is restored
                      // before advertise() and update(), both of which use it.
                      t->new_ += "x";
                      const std::string longer = t->make_patch(t->old_, "longer");
                      t->new_ = saved;
                      t->advertise(longer, longer);
                    },
                    "the patch gives a file of another size"},
        FailureCase{"installed_bytes_changed_since_recorded",
                    [](FileUpdaterPatchTest* t) {
                      // The bytes on disk no longer match the digest record_old() wrote. The
                      // expected result is that no patch is requested and no line is said.
                      t->home_.write("executables/" + std::string(kOld), quen_test::next_build(t->old_, 5));
                      t->advertise(t->patch_, t->patch_);
                    },
                    nullptr}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
