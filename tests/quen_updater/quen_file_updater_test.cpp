// The file updater against nginx on loopback serving an update tree written by
// the test (a transfer cut short is the downloader's to test). Digests for the
// checked downloads come from sha256sum.

#include "quen_updater/quen_file_updater.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/child_process.h"
#include "tests/support/forked_child.h"
#include "tests/support/gzip_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

const char kRoot[] = "/downloads/tessel_v3";
const char kToken[] = "0123456789abcdef0123";  // an opaque version token
const char kOtherToken[] = "fedcba9876543210fedc";

const char kHeader[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

std::string sha256_of(const std::string& path) {
  std::string output;
  EXPECT_EQ(0, quen_test::run_command({"sha256sum", path}, &output));
  return output.substr(0, 64);
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// What the updater tells its user, through every callback.
struct Recorder {
  std::vector<std::string> lines;
  std::vector<std::pair<double, double>> totals;
  std::vector<std::pair<int, int>> transfers;
  std::function<void(int received, int total)> on_transfer;

  bool said(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::string all() const {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
};

void record_line(void* user, const char* text) { static_cast<Recorder*>(user)->lines.push_back(text); }

void record_total(void* user, double done, double total) {
  static_cast<Recorder*>(user)->totals.push_back({done, total});
}

void record_transfer(void* user, int received, int total) {
  Recorder* r = static_cast<Recorder*>(user);
  r->transfers.push_back({received, total});
  if (r->on_transfer) r->on_transfer(received, total);
}

class FileUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quen_test::make_dirs(www_.file("downloads/tessel_v3")));
    ASSERT_TRUE(nginx_.start(www_.path()));
    ASSERT_EQ(1, server_.resolve("127.0.0.1", nginx_.port(), kRoot));
    updater_.user_data = &recorder_;
    updater_.print_status_callback = record_line;
    updater_.total_progress_callback = record_total;
    updater_.file_progress_callback = record_transfer;
    ASSERT_EQ(1, updater_.set_download_target_directory(target().c_str()));
    ASSERT_EQ(1, updater_.set_download_tmp_filename(tmp().c_str()));
    EXPECT_EQ(0, updater_.use_local_manifest(manifest().c_str()));  // none yet
  }

  std::string target() const { return home_.file("executables"); }
  std::string tmp() const { return home_.file("executables/download.tmp"); }
  std::string manifest() const { return home_.file("executables/update_manifest.lst"); }
  std::string installed(const std::string& name) const { return target() + "/" + name; }
  // The download temporaries in the target directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : quen_test::directory_names(target())) {
      if (name.compare(0, 12, "download.tmp") == 0) found.push_back(name);
    }
    return found;
  }

  // Serves contents as name and returns an entry for it, with hash as its
  // hash text (empty: the file's SHA-256 digest) and size its length
  // unless given.
  const mzu_file_manifest_entry* serve(const std::string& name, const std::string& contents,
                                       std::string hash = "", int size = -1) {
    std::string path = www_.write(std::string(kRoot + 1) + "/" + name, contents);
    return entry(name, hash.empty() ? sha256_of(path) : hash, size < 0 ? static_cast<int>(contents.size()) : size);
  }

  const mzu_file_manifest_entry* entry(const std::string& name, const std::string& hash, int size) {
    entries_.emplace_back(new mzu_file_manifest_entry());
    mzu_file_manifest_entry* e = entries_.back().get();
    e->name = quen_string_dup(name.c_str());
    e->hash = quen_string_dup(hash.c_str());
    e->size = size;
    return e;
  }

  int update(std::vector<const mzu_file_manifest_entry*> chosen) {
    PointerArray<const mzu_file_manifest_entry> list;
    for (const mzu_file_manifest_entry* e : chosen) list.push(e);
    return updater_.update(server_, list);
  }

  // Installs contents as name and records it in the local manifest file as
  // a run before this one would have.
  void install_old(const std::string& name, const std::string& contents, const char* hash) {
    home_.write("executables/" + name, contents);
    std::string line = std::string(hash) + " " + std::to_string(contents.size()) + " " + name + "\n";
    quen_test::write_file(manifest(), std::string(kHeader) + line);
  }

  TempDir www_;
  TempDir home_;
  quen_test::NginxServer nginx_;
  quen_file_updater updater_;
  quen_http_endpoint server_;
  Recorder recorder_;
  std::vector<std::unique_ptr<mzu_file_manifest_entry>> entries_;
};

TEST_F(FileUpdaterTest, DownloadsEveryListedFileAndRecordsIt) {
  const mzu_file_manifest_entry* a = serve("game_3", std::string(100000, 'a'));
  const mzu_file_manifest_entry* b = serve("data/b.bin", "bee", kToken);  // 'data' is new
  EXPECT_EQ(0, update({a, b}));

  EXPECT_EQ(std::string(100000, 'a'), read_file(installed("game_3")));
  EXPECT_EQ("bee", read_file(installed("data/b.bin")));
  // New names go to the front of the local manifest.
  EXPECT_EQ(std::string(kHeader) + kToken + "          3 data/b.bin\n" + a->hash + "     100000 game_3\n",
            read_file(manifest()));
  EXPECT_EQ((std::vector<std::string>{"data", "game_3", "update_manifest.lst"}), quen_test::directory_names(target()));
  EXPECT_EQ(2, updater_.files_to_update);
  EXPECT_EQ(2, updater_.files_updated);
  EXPECT_EQ(0, updater_.download_failures + updater_.update_failures);
  EXPECT_EQ(100003, updater_.total_bytes);
  EXPECT_EQ(100003, updater_.updated_bytes);
  EXPECT_EQ(100003, updater_.finished_bytes);
  ASSERT_FALSE(recorder_.totals.empty());
  EXPECT_EQ(std::make_pair(100003.0, 100003.0), recorder_.totals.back());
  EXPECT_EQ(std::make_pair(0, 100000), recorder_.transfers.front());
  // Quiet: no failure, no line.
  EXPECT_EQ("", recorder_.all());
}

TEST_F(FileUpdaterTest, VerboseRunTellsEachStepAndSavesBeforeEachFileIsPutInPlace) {
  updater_.verbose = 1;
  const mzu_file_manifest_entry* a = serve("a", "1234");
  const mzu_file_manifest_entry* b = serve("b", "56");
  EXPECT_EQ(0, update({a, b}));
  EXPECT_EQ(
      "Updating file 'a'.\n"
      "Starting download of file '/downloads/tessel_v3/a'.\n"
      "Received          4 /          6 bytes.\n"
      "Saving file manifest.\n"
      "Updating file 'b'.\n"
      "Starting download of file '/downloads/tessel_v3/b'.\n"
      "Received          6 /          6 bytes.\n"
      "Saving file manifest.\n",
      recorder_.all());
}

TEST_F(FileUpdaterTest, FailedFilesLeaveTheOldVersionAndItsRecordAndTheNextFileStillComes) {
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  std::string sha = sha256_of(home_.write("scratch", "the real one"));
  struct Case {
    const char* name;
    std::function<const mzu_file_manifest_entry*()> make;
    std::vector<std::string> lines;  // the failure lines, in order
  } cases[] = {
      {"missing on the server", [&] { return entry("game", kToken, 9); },
       {"Unable to update file 'game' - download failed."}},
      {"tampered (digest differs)", [&] { return serve("game", "tampered!!!!", sha); },
       {"Unable to update file 'game' - download failed.",
        "File 'game' does not match the SHA-256 digest of its manifest entry."}},
      {"larger than declared", [&] { return serve("game", std::string(20000, 'x'), kToken, 5); },
       {"Unable to update file 'game' - download failed.",
        "File 'game' is larger than the size of its manifest entry, 5 bytes."}},
  };
  for (const Case& c : cases) {
    recorder_.lines.clear();
    const mzu_file_manifest_entry* next = serve("next", c.name, kToken);
    int failures = updater_.download_failures;
    EXPECT_EQ(0, update({c.make(), next})) << c.name;
    EXPECT_EQ(c.lines, recorder_.lines) << c.name;
    EXPECT_EQ(failures + 1, updater_.download_failures) << c.name;
    EXPECT_EQ("old game", read_file(installed("game"))) << c.name;
    EXPECT_EQ(c.name, read_file(installed("next"))) << c.name;
    EXPECT_NE(std::string::npos, read_file(manifest()).find(std::string(kOtherToken) + "          8 game\n"))
        << c.name;
    EXPECT_EQ(std::vector<std::string>{}, temporaries()) << c.name;
  }
}

TEST_F(FileUpdaterTest, AMatchingDigestAndAnExactSizeAreAccepted) {
  const mzu_file_manifest_entry* e = serve("exact", std::string(8192 * 3, 'e'));
  ASSERT_TRUE(is_sha256_hash_text(e->hash));
  EXPECT_EQ(0, update({e}));
  EXPECT_EQ(std::string(8192 * 3, 'e'), read_file(installed("exact")));
}

// A rename that fails after the save takes the new entry back out of the
// saved manifest.
TEST_F(FileUpdaterTest, DestinationsThatCannotBeReplaced) {
  home_.write("executables/blocked/inner", "keep");  // a directory in the way
  home_.write("executables/plain", "a regular file");  // a file where a directory is needed
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {
      {"blocked", "Unable to update file 'blocked' - cannot remove old version."},
      {"plain/sub/file", "Unable to update file 'plain/sub/file' - cannot create directory."},
  };
  for (const Case& c : cases) {
    recorder_.lines.clear();
    int failures = updater_.update_failures;
    EXPECT_EQ(0, update({serve(c.name, "new", kToken)})) << c.name;
    EXPECT_EQ(std::vector<std::string>{c.line}, recorder_.lines) << c.name;
    EXPECT_EQ(failures + 1, updater_.update_failures) << c.name;
  }
  EXPECT_EQ("keep", read_file(installed("blocked/inner")));
  EXPECT_EQ("a regular file", read_file(installed("plain")));
  EXPECT_EQ(kHeader, read_file(manifest()));
}

// The temporary file vanishes before the rename: the old version and its
// entry stay; a file the manifest did not describe is gone, so that no
// entry saved before the rename could describe it.
TEST_F(FileUpdaterTest, ATemporaryFileThatVanishesCannotBeMovedIn) {
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  home_.write("executables/stray", "not from us");
  recorder_.on_transfer = [this](int, int) { unlink(updater_.download_path()); };
  EXPECT_EQ(0, update({serve("game", "new game", kToken), serve("stray", "new stray", kToken)}));
  EXPECT_EQ((std::vector<std::string>{"Unable to update file 'game' - cannot write new version.",
                                      "Unable to update file 'stray' - cannot write new version."}),
            recorder_.lines);
  EXPECT_EQ("old game", read_file(installed("game")));
  EXPECT_FALSE(exists(installed("stray")));
  EXPECT_EQ(std::string(kHeader) + kOtherToken + "          8 game\n", read_file(manifest()));
  EXPECT_EQ(std::vector<std::string>{}, temporaries());
}

TEST_F(FileUpdaterTest, ADiskThatFillsUpFailsTheDownload) {
  install_old("game", "old game", kOtherToken);
  const mzu_file_manifest_entry* e = serve("game", std::string(200000, 'g'), kToken);
  quen_file_updater* updater = &updater_;
  Recorder* recorder = &recorder_;
  const quen_http_endpoint* server = &server_;
  // No file of the child may grow beyond 64 KiB.
  int status = quen_test::run_in_child([updater, recorder, server, e]() {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    PointerArray<const mzu_file_manifest_entry> list;
    list.push(e);
    CHILD_CHECK(updater->update(*server, list) == 0);
    CHILD_CHECK(recorder->said("Unable to update file 'game' - download failed."));
    CHILD_CHECK(updater->download_failures == 1);
    CHILD_CHECK(updater->write_failures == 1);
    return 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ("old game", read_file(installed("game")));
}

// A disk with room for the download but not for the manifest saved before
// it is put in place: the update stops there, the files and the saved
// manifest are as they were (the new version is not installed, the
// temporary file is gone), and the process goes on.
TEST_F(FileUpdaterTest, AManifestThatCannotBeSavedStopsTheUpdateAndChangesNothing) {
  quen_test::SmallDisk disk(target(), 256);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  const std::string saved = read_file(manifest());
  const int kDownload = 16 * 4096;
  struct Case {
    const char* name;
    const char* first;  // the file whose download fills the disk
  } cases[] = {{"a newer client", "game_2"}, {"a new version of the installed one", "game"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.lines.clear();
    ASSERT_TRUE(disk.fill_leaving("filler", kDownload));
    EXPECT_EQ(6, update({serve(c.first, std::string(kDownload, 'n'), kToken), serve("later", "later", kToken)}));
    EXPECT_EQ(1, updater_.manifest_save_failed);
    EXPECT_EQ(std::vector<std::string>{"Error - unable to save manifest file.  Bailing out."}, recorder_.lines);
    EXPECT_EQ(saved, read_file(manifest()));
    EXPECT_EQ("old game", read_file(installed("game")));
    EXPECT_FALSE(exists(installed("game_2")));
    EXPECT_FALSE(exists(installed("later"))) << "the update stopped at the failed save";
    EXPECT_EQ(std::vector<std::string>{}, temporaries());
    unlink(home_.file("executables/filler").c_str());
    updater_.manifest_save_failed = 0;
  }
}

TEST_F(FileUpdaterTest, PlainDownloadOfANameBeginningWithASlash) {
  serve("rooted", "slash");
  EXPECT_EQ(1, updater_.download_file(server_, "/rooted"));
  EXPECT_EQ("slash", read_file(updater_.download_path()));
  EXPECT_EQ(0, updater_.download_file(server_, "/missing"));
  quen_file_updater unset;
  quen_test::LogCapture log;
  EXPECT_EQ(0, unset.download_file(server_, "rooted"));
}

// Temporaries a crashed run left behind are removed, a link among them
// without touching its target.
TEST_F(FileUpdaterTest, AnEmptyListChecksTheSetUpRemovesLeftoversAndSavesNothing) {
  std::string victim = home_.write("victim", "precious");
  quen_test::write_file(tmp(), "leftover");
  quen_test::write_file(tmp() + ".k3j9x0qa", "leftover");
  ASSERT_EQ(0, symlink(victim.c_str(), (tmp() + ".planted0").c_str()));
  EXPECT_EQ(0, update({}));
  EXPECT_EQ(std::vector<std::string>{}, temporaries());
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_FALSE(exists(manifest()));
  EXPECT_EQ(0, updater_.files_to_update);
}

// Lines about single entries stop at the budget; one line then says how
// many were left out, and the run's other lines still come.
TEST_F(FileUpdaterTest, LinesAboutSingleEntriesAreCappedPerRun) {
  updater_.verbose = 1;
  updater_.entry_lines.most = 3;
  for (const char* name : {"a", "b", "c", "d", "e"}) updater_.should_update(entry(name, kToken, 1));
  EXPECT_EQ(0, update({serve("f", "6", kToken)}));
  EXPECT_EQ(
      "File 'a' missing, should update.\n"
      "File 'b' missing, should update.\n"
      "File 'c' missing, should update.\n"
      "Saving file manifest.\n"
      "5 more lines about single files were left out.\n",
      recorder_.all());
  EXPECT_EQ("6", read_file(installed("f")));
}

TEST_F(FileUpdaterTest, SetUpProblemsStopTheUpdate) {
  home_.write("file", "x");
  struct Case {
    const char* name;
    std::function<void(quen_file_updater&)> set_up;
    int result;
    const char* line;
  } cases[] = {
      {"no temporary file", [](quen_file_updater&) {}, 1, "No temporary download filename set."},
      {"temporary file below a file",
       [&](quen_file_updater& u) { EXPECT_EQ(0, u.set_download_tmp_filename(home_.file("file/tmp").c_str())); }, 5,
       "Temporary file unwriteable."},
      {"no target directory",
       [&](quen_file_updater& u) { u.set_download_tmp_filename(tmp().c_str()); }, 2,
       "No destination path set to store downloaded files."},
      {"target directory below a file",
       [&](quen_file_updater& u) {
         u.set_download_tmp_filename(tmp().c_str());
         EXPECT_EQ(0, u.set_download_target_directory(home_.file("file/dir").c_str()));
       },
       5, "Download base path appears to be unwriteable."},
  };
  for (const Case& c : cases) {
    quen_file_updater u;
    Recorder r;
    u.user_data = &r;
    u.print_status_callback = record_line;
    c.set_up(u);
    PointerArray<const mzu_file_manifest_entry> list;
    EXPECT_EQ(c.result, u.update(server_, list)) << c.name;
    EXPECT_EQ(std::vector<std::string>{c.line}, r.lines) << c.name;
  }
  quen_file_updater u;
  Recorder r;
  u.user_data = &r;
  u.print_status_callback = record_line;
  EXPECT_EQ(3, u.update(server_, "manifest.gz"));
  EXPECT_EQ(std::vector<std::string>{"No manifest filename set."}, r.lines);
}

TEST_F(FileUpdaterTest, LocalManifestDropsEntriesWhoseFilesAreGone) {
  home_.write("executables/kept", "k");
  quen_test::write_file(manifest(), std::string(kHeader) + kToken + " 1 kept\n" + kToken + " 1 gone\n");
  updater_.verbose = 1;
  EXPECT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  EXPECT_EQ(2, updater_.manifest_entries_loaded);
  EXPECT_EQ(1, updater_.manifest_entries_remaining);
  EXPECT_EQ("Loaded 2 entries from current manifest file '" + manifest() +
                "'.\n"
                "Some files were deleted.  Only 1 entries remain.\n",
            recorder_.all());
}

TEST_F(FileUpdaterTest, ADamagedLocalManifestKeepsNoEntryOfAMissingFile) {
  home_.write("executables/kept", "k");
  quen_test::write_file(manifest(), std::string(kHeader) + kToken + " 1 kept\n" + kToken + " 1 gone\nbad line\n");
  EXPECT_EQ(0, updater_.use_local_manifest(manifest().c_str()));
  EXPECT_EQ(0, updater_.should_update_based_on_manifest_entry(entry("kept", kToken, 1)));
  EXPECT_EQ(1, updater_.should_update_based_on_manifest_entry(entry("gone", kToken, 1)));
}

TEST_F(FileUpdaterTest, DecisionsCompareNameSizeAndHashTextOnly) {
  install_old("game", "12345678", kToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  static int filter_calls;
  filter_calls = 0;
  updater_.verbose = 1;
  struct Case {
    const char* name;
    const char* hash;
    int size;
    int by_manifest;
    int with_refusing_filter;
    std::vector<std::string> lines;
  } cases[] = {
      {"game", kToken, 8, 0, 0, {}},
      {"other", kToken, 8, 1, 0, {"File 'other' missing, should update."}},
      {"game", kToken, 9, 1, 0,
       {std::string("Expected        9, ") + kToken,
        std::string("Previous        8, ") + kToken + " - file 'game'"}},
      {"game", kOtherToken, 8, 1, 0,
       {std::string("Expected        8, ") + kOtherToken,
        std::string("Previous        8, ") + kToken + " - file 'game'"}},
  };
  for (const Case& c : cases) {
    const mzu_file_manifest_entry* e = entry(c.name, c.hash, c.size);
    recorder_.lines.clear();
    updater_.should_update_filter = nullptr;
    EXPECT_EQ(c.by_manifest, updater_.should_update_based_on_manifest_entry(e)) << c.name << c.size;
    EXPECT_EQ(c.lines, recorder_.lines);
    EXPECT_EQ(c.by_manifest, updater_.should_update(e));
    updater_.should_update_filter = [](const char*) {
      ++filter_calls;
      return 0;
    };
    int calls = filter_calls;
    EXPECT_EQ(c.with_refusing_filter, updater_.should_update(e));
    EXPECT_EQ(calls + c.by_manifest, filter_calls) << "the filter is asked only about out-of-date files";
  }
}

TEST_F(FileUpdaterTest, ManifestDrivenUpdateSkipsExcludedAndUpToDateFiles) {
  install_old("same", "same", kToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  home_.write("exclude.txt", "# never\nkeep_mine\n");
  ASSERT_EQ(1, updater_.use_local_exclude_manifest(home_.file("exclude.txt").c_str()));
  serve("fresh", "fresh!");
  serve("keep_mine", "theirs");
  std::string text = std::string(kToken) + " 4 same\n" + kOtherToken + " 6 fresh\n" + kOtherToken + " 6 keep_mine\n";
  www_.write("downloads/tessel_v3/list.gz", quen_test::compress_text(text));
  EXPECT_EQ(0, updater_.update(server_, "list.gz"));
  EXPECT_EQ("Skipping file 'keep_mine'.\nOne file to update.\n", recorder_.all());
  EXPECT_EQ(3, updater_.remote_record_count);
  EXPECT_EQ(1, updater_.skipped_file_count);
  EXPECT_EQ(1, updater_.files_updated);
  EXPECT_EQ("fresh!", read_file(installed("fresh")));
  EXPECT_FALSE(exists(installed("keep_mine")));

  recorder_.lines.clear();
  EXPECT_EQ(4, updater_.update(server_, "missing.gz"));
  EXPECT_EQ("Error fetching update file 'missing.gz' from remote server, aborting update.\n", recorder_.all());
}

}  // namespace
