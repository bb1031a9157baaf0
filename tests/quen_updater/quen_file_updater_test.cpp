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
#include "tests/support/canned_http_server.h"
#include "tests/support/child_process.h"
#include "tests/support/forked_child.h"
#include "tests/support/free_port.h"
#include "tests/support/given_entry.h"
#include "tests/support/gzip_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

// Root path on the server. serve() drops its leading slash to write under www_, so "game_3" is
// served at /downloads/tessel_v3/game_3.
const char kRoot[] = "/downloads/tessel_v3";
// Twenty characters, not 64-hex digest text. Entries carrying it have no digest to check (the "no
// digest" resume case relies on this) and are compared only as text.
const char kToken[] = "0123456789abcdef0123";  // an opaque version token
const char kOtherToken[] = "fedcba9876543210fedc";

// Expected at the top of every saved local manifest. install_old() writes it the way a prior run
// would have.
const char kHeader[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

std::string sha256_of(const std::string& path) {
  std::string output;
  EXPECT_EQ(0, quen_test::run_command({"sha256sum", path}, &output));
  // The digest text is the first 64 characters of sha256sum's output.
  return output.substr(0, 64);
}

bool exists(const std::string& path) {
  struct stat info;
  // Uses lstat, so a symbolic link counts as existing even when its target does not.
  return lstat(path.c_str(), &info) == 0;
}

// What the updater tells its user, through every callback.
struct Recorder {
  std::vector<std::string> lines;
  std::vector<std::pair<double, double>> totals;
  std::vector<std::pair<int, int>> transfers;
  // Called after each transfer is recorded, so a test can act in the middle of a download, e.g.
  // unlink the temporary file or read the partial record.
  std::function<void(int received, int total)> on_transfer;

  // Matches a whole line exactly, not a substring.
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
  // The hook runs after the pair is stored, so transfers already holds the report that triggered
  // it.
  if (r->on_transfer) r->on_transfer(received, total);
}

class FileUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // nginx's root must hold the update tree's directory before nginx starts.
    ASSERT_TRUE(quen_test::make_dirs(www_.file("downloads/tessel_v3")));
    ASSERT_TRUE(nginx_.start(www_.path()));
    ASSERT_EQ(1, server_.resolve("127.0.0.1", nginx_.port(), kRoot));
    updater_.user_data = &recorder_;
    updater_.print_status_callback = record_line;
    updater_.total_progress_callback = record_total;
    updater_.file_progress_callback = record_transfer;
    ASSERT_EQ(1, updater_.set_download_target_directory(target().c_str()));
    ASSERT_EQ(1, updater_.set_download_tmp_filename(tmp().c_str()));
    // No local manifest exists yet, so loading returns 0 and every entry counts as missing.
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
      // "download.tmp" is 12 characters, so this matches the temporary itself and any name built
      // on it, e.g. "download.tmp.k3j9x0qa".
      if (name.compare(0, 12, "download.tmp") == 0) found.push_back(name);
    }
    return found;
  }

  // Serves contents as name and returns an entry for it, with hash as its
  // hash text (empty: the file's SHA-256 digest) and size its length
  // unless given.
  const mzu_file_manifest_entry* serve(const std::string& name, const std::string& contents,
                                       std::string hash = "", int size = -1) {
    // With hash empty, the entry gets the served file's digest, so the download is checked. A
    // given hash such as kToken, or a given size such as 5 for 20000 bytes, lets a case make the
    // entry lie.
    std::string path = www_.write(std::string(kRoot + 1) + "/" + name, contents);
    return entry(name, hash.empty() ? sha256_of(path) : hash, size < 0 ? static_cast<int>(contents.size()) : size);
  }

  const mzu_file_manifest_entry* entry(const std::string& name, const std::string& hash, int size) {
    // The fixture owns each entry through entries_, so the pointers handed out stay valid for the
    // whole test, even as the vector grows.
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
    // Writes the whole manifest over, header first. The caller must still call use_local_manifest
    // to load it; the disk-full test does not.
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
  // 'data' does not exist yet, so the update must create the directory before installing b.bin.
  const mzu_file_manifest_entry* b = serve("data/b.bin", "bee", kToken);  // 'data' is new
  EXPECT_EQ(0, update({a, b}));

  EXPECT_EQ(std::string(100000, 'a'), read_file(installed("game_3")));
  EXPECT_EQ("bee", read_file(installed("data/b.bin")));
  // New names go to the front of the local manifest.
  EXPECT_EQ(std::string(kHeader) + kToken + "          3 data/b.bin\n" + a->hash + "     100000 game_3\n",
            read_file(manifest()));
  // Only the installed names and the manifest remain; no temporary is left.
  EXPECT_EQ((std::vector<std::string>{"data", "game_3", "update_manifest.lst"}), quen_test::directory_names(target()));
  EXPECT_EQ(2, updater_.files_to_update);
  EXPECT_EQ(2, updater_.files_updated);
  EXPECT_EQ(0, updater_.download_failures + updater_.update_failures);
  // 100000 bytes of game_3 plus 3 of data/b.bin.
  EXPECT_EQ(100003, updater_.total_bytes);
  EXPECT_EQ(100003, updater_.updated_bytes);
  EXPECT_EQ(100003, updater_.finished_bytes);
  ASSERT_FALSE(recorder_.totals.empty());
  EXPECT_EQ(std::make_pair(100003.0, 100003.0), recorder_.totals.back());
  // The first transfer report starts at 0 against the first file's own size, not the run's total.
  EXPECT_EQ(std::make_pair(0, 100000), recorder_.transfers.front());
  // Quiet: no failure, no line.
  EXPECT_EQ("", recorder_.all());
}

TEST_F(FileUpdaterTest, VerboseRunTellsEachStepAndSavesBeforeEachFileIsPutInPlace) {
  updater_.verbose = 1;
  const mzu_file_manifest_entry* a = serve("a", "1234");
  const mzu_file_manifest_entry* b = serve("b", "56");
  EXPECT_EQ(0, update({a, b}));
  // "Received" counts run bytes against the run's total: 4 after a, then 6 of 6 after b's 2. The
  // manifest is saved after each download and before that file is put in place.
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
  // "old game" is 8 bytes recorded under kOtherToken, so every case's entry, with another hash,
  // finds game out of date.
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  // A digest that "tampered!!!!" cannot match.
  std::string sha = sha256_of(home_.write("scratch", "the real one"));
  // The missing case must come first. The later cases write game to the server, and that file then
  // stays served.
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
    // next holds the case's name as its contents, so each pass can tell its own download of next
    // from an earlier one.
    const mzu_file_manifest_entry* next = serve("next", c.name, kToken);
    int failures = updater_.download_failures;
    EXPECT_EQ(0, update({c.make(), next})) << c.name;
    EXPECT_EQ(c.lines, recorder_.lines) << c.name;
    // Exactly one failure per case: game's, never next's.
    EXPECT_EQ(failures + 1, updater_.download_failures) << c.name;
    EXPECT_EQ("old game", read_file(installed("game"))) << c.name;
    EXPECT_EQ(c.name, read_file(installed("next"))) << c.name;
    // The old record stays. The size is written as a space and a ten-wide right-aligned number, so
    // 8 becomes "          8".
    EXPECT_NE(std::string::npos, read_file(manifest()).find(std::string(kOtherToken) + "          8 game\n"))
        << c.name;
    // A failed download leaves no temporary behind.
    EXPECT_EQ(std::vector<std::string>{}, temporaries()) << c.name;
  }
}

TEST_F(FileUpdaterTest, AMatchingDigestAndAnExactSizeAreAccepted) {
  const mzu_file_manifest_entry* e = serve("exact", std::string(8192 * 3, 'e'));
  // Confirms serve() gave a real digest, so the check passed rather than being skipped.
  ASSERT_TRUE(is_sha256_hash_text(e->hash));
  EXPECT_EQ(0, update({e}));
  EXPECT_EQ(std::string(8192 * 3, 'e'), read_file(installed("exact")));
}

// A rename that fails after the save takes the new entry back out of the
// saved manifest.
TEST_F(FileUpdaterTest, DestinationsThatCannotBeReplaced) {
  // blocked is a directory holding a file, so it cannot be removed to make way.
  home_.write("executables/blocked/inner", "keep");  // a directory in the way
  // plain is a file, so plain/sub cannot be made as a directory beneath it.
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
    // The count is update_failures, not download_failures: both downloads succeed, and only
    // putting them in place fails.
    EXPECT_EQ(failures + 1, updater_.update_failures) << c.name;
  }
  EXPECT_EQ("keep", read_file(installed("blocked/inner")));
  EXPECT_EQ("a regular file", read_file(installed("plain")));
  // Neither entry survives in the saved manifest; only the header is left.
  EXPECT_EQ(kHeader, read_file(manifest()));
}

// The temporary file vanishes before the rename: the old version and its
// entry stay; a file the manifest did not describe is gone, so that no
// entry saved before the rename could describe it.
TEST_F(FileUpdaterTest, ATemporaryFileThatVanishesCannotBeMovedIn) {
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  home_.write("executables/stray", "not from us");
  // The hook fires on each transfer report and unlinks whatever download_path() names at that
  // moment, so each file's bytes are gone before it could be moved in.
  recorder_.on_transfer = [this](int, int) { unlink(updater_.download_path()); };
  EXPECT_EQ(0, update({serve("game", "new game", kToken), serve("stray", "new stray", kToken)}));
  EXPECT_EQ((std::vector<std::string>{"Unable to update file 'game' - cannot write new version.",
                                      "Unable to update file 'stray' - cannot write new version."}),
            recorder_.lines);
  EXPECT_EQ("old game", read_file(installed("game")));
  // stray was on disk but in no manifest entry, and after the failure it is gone.
  EXPECT_FALSE(exists(installed("stray")));
  // Only the old game entry remains; neither new entry was kept.
  EXPECT_EQ(std::string(kHeader) + kOtherToken + "          8 game\n", read_file(manifest()));
  EXPECT_EQ(std::vector<std::string>{}, temporaries());
}

TEST_F(FileUpdaterTest, ADiskThatFillsUpFailsTheDownload) {
  install_old("game", "old game", kOtherToken);
  const mzu_file_manifest_entry* e = serve("game", std::string(200000, 'g'), kToken);
  // Plain pointers are captured, so the child works on the fixture's objects in its own copy of
  // the process memory.
  quen_file_updater* updater = &updater_;
  Recorder* recorder = &recorder_;
  const quen_http_endpoint* server = &server_;
  // No file of the child may grow beyond 64 KiB.
  int status = quen_test::run_in_child([updater, recorder, server, e]() {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // 65536 bytes, well below the 200000-byte download, so writing it fails partway.
    struct rlimit limit = {65536, 65536};
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    PointerArray<const mzu_file_manifest_entry> list;
    list.push(e);
    // The counters and lines change only in the child's memory, so they are checked there. The
    // parent sees only the exit status and the files.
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
  // Mounted before install_old(), so the installed file and the manifest live on the small disk.
  quen_test::SmallDisk disk(target(), 256);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  install_old("game", "old game", kOtherToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  const std::string saved = read_file(manifest());
  // 65536 bytes, the size of the first download in each case.
  const int kDownload = 16 * 4096;
  struct Case {
    const char* name;
    const char* first;  // the file whose download fills the disk
  } cases[] = {{"a newer client", "game_2"}, {"a new version of the installed one", "game"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.lines.clear();
    // Leaves room for the download alone, so the manifest save that must come before installation
    // is what fails.
    ASSERT_TRUE(disk.fill_leaving("filler", kDownload));
    // Both cases expect 6, the result when that save fails.
    EXPECT_EQ(6, update({serve(c.first, std::string(kDownload, 'n'), kToken), serve("later", "later", kToken)}));
    EXPECT_EQ(1, updater_.manifest_save_failed);
    EXPECT_EQ(std::vector<std::string>{"Error - unable to save manifest file.  Bailing out."}, recorder_.lines);
    EXPECT_EQ(saved, read_file(manifest()));
    EXPECT_EQ("old game", read_file(installed("game")));
    EXPECT_FALSE(exists(installed("game_2")));
    EXPECT_FALSE(exists(installed("later"))) << "the update stopped at the failed save";
    EXPECT_EQ(std::vector<std::string>{}, temporaries());
    // Removing the filler and clearing the flag lets the next case start from the same state.
    unlink(home_.file("executables/filler").c_str());
    updater_.manifest_save_failed = 0;
  }
}

TEST_F(FileUpdaterTest, PlainDownloadOfANameBeginningWithASlash) {
  serve("rooted", "slash");
  // The leading slash is taken as below the root: "/rooted" is fetched from
  // /downloads/tessel_v3/rooted into download_path(). The result is 1 on success and 0 for a name
  // the server lacks.
  EXPECT_EQ(1, updater_.download_file(server_, "/rooted"));
  EXPECT_EQ("slash", read_file(updater_.download_path()));
  EXPECT_EQ(0, updater_.download_file(server_, "/missing"));
  // An updater with no temporary filename set returns 0 here; LogCapture holds whatever it logs
  // during that call.
  quen_file_updater unset;
  quen_test::LogCapture log;
  EXPECT_EQ(0, unset.download_file(server_, "rooted"));
}

// Temporaries a crashed run left behind are removed, a link among them
// without touching its target.
TEST_F(FileUpdaterTest, AnEmptyListChecksTheSetUpRemovesLeftoversAndSavesNothing) {
  std::string victim = home_.write("victim", "precious");
  // Leftovers of both forms temporaries() matches, plus a symbolic link among them that points at
  // a file outside executables.
  quen_test::write_file(tmp(), "leftover");
  quen_test::write_file(tmp() + ".k3j9x0qa", "leftover");
  ASSERT_EQ(0, symlink(victim.c_str(), (tmp() + ".planted0").c_str()));
  // An empty list still runs the set-up checks and removes the leftovers, yet saves no manifest.
  EXPECT_EQ(0, update({}));
  EXPECT_EQ(std::vector<std::string>{}, temporaries());
  // Removing the link left its target's contents untouched.
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_FALSE(exists(manifest()));
  EXPECT_EQ(0, updater_.files_to_update);
}

// Lines about single entries stop at the budget; one line then says how
// many were left out, and the run's other lines still come.
TEST_F(FileUpdaterTest, LinesAboutSingleEntriesAreCappedPerRun) {
  updater_.verbose = 1;
  updater_.entry_lines.most = 3;
  // Each call on a missing file says one line: a to c use up the budget, and d and e are left out.
  for (const char* name : {"a", "b", "c", "d", "e"}) updater_.should_update(entry(name, kToken, 1));
  EXPECT_EQ(0, update({serve("f", "6", kToken)}));
  // Five lines are left out: d and e, plus f's three verbose lines (Updating, Starting download,
  // Received, as in the verbose test). "Saving file manifest." is a run line, so it still comes.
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
  // Each case gets a fresh updater, so one case's set-up cannot carry into the next. The expected
  // result codes are 1, 5, 2 and 5.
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
         // A writable temporary is set first, so the check reaches the target directory.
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
  // Updating from a remote manifest name with no local manifest named gives 3. This comes before
  // the temporary-file check, since no temporary is set here either.
  quen_file_updater u;
  Recorder r;
  u.user_data = &r;
  u.print_status_callback = record_line;
  EXPECT_EQ(3, u.update(server_, "manifest.gz"));
  EXPECT_EQ(std::vector<std::string>{"No manifest filename set."}, r.lines);
}

TEST_F(FileUpdaterTest, LocalManifestDropsEntriesWhoseFilesAreGone) {
  home_.write("executables/kept", "k");
  // kept exists on disk; gone does not.
  quen_test::write_file(manifest(), std::string(kHeader) + kToken + " 1 kept\n" + kToken + " 1 gone\n");
  updater_.verbose = 1;
  EXPECT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  // Both lines are read, but only the entry whose file exists remains.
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
  // The bad line makes loading return 0, yet the entries read before it are still used: kept is up
  // to date, and gone must be fetched.
  EXPECT_EQ(0, updater_.use_local_manifest(manifest().c_str()));
  EXPECT_EQ(0, updater_.should_update_based_on_manifest_entry(entry("kept", kToken, 1)));
  EXPECT_EQ(1, updater_.should_update_based_on_manifest_entry(entry("gone", kToken, 1)));
}

TEST_F(FileUpdaterTest, DecisionsCompareNameSizeAndHashTextOnly) {
  // "12345678" is 8 bytes under kToken. Only the recorded text is compared; the bytes on disk are
  // not hashed.
  install_old("game", "12345678", kToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  // Static, so the capture-less lambda below, which converts to a plain function pointer, can
  // count calls.
  static int filter_calls;
  filter_calls = 0;
  updater_.verbose = 1;
  // by_manifest is the decision made without a filter. with_refusing_filter is 0 in every case,
  // since the filter answers no.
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
    // A filter answering 0 turns every update down.
    EXPECT_EQ(c.with_refusing_filter, updater_.should_update(e));
    EXPECT_EQ(calls + c.by_manifest, filter_calls) << "the filter is asked only about out-of-date files";
  }
}

TEST_F(FileUpdaterTest, ManifestDrivenUpdateSkipsExcludedAndUpToDateFiles) {
  install_old("same", "same", kToken);
  ASSERT_EQ(1, updater_.use_local_manifest(manifest().c_str()));
  // "# never" is a comment line, so keep_mine is the only name excluded.
  home_.write("exclude.txt", "# never\nkeep_mine\n");
  ASSERT_EQ(1, updater_.use_local_exclude_manifest(home_.file("exclude.txt").c_str()));
  serve("fresh", "fresh!");
  serve("keep_mine", "theirs");
  // same matches its record (4 bytes, kToken). fresh and keep_mine carry another token, so both
  // are out of date.
  std::string text = std::string(kToken) + " 4 same\n" + kOtherToken + " 6 fresh\n" + kOtherToken + " 6 keep_mine\n";
  // The remote manifest is gzip-compressed text, and its name is taken relative to kRoot.
  www_.write("downloads/tessel_v3/list.gz", quen_test::compress_text(text));
  EXPECT_EQ(0, updater_.update(server_, "list.gz"));
  EXPECT_EQ("Skipping file 'keep_mine'.\nOne file to update.\n", recorder_.all());
  // All three records are counted, the excluded one included.
  EXPECT_EQ(3, updater_.remote_record_count);
  EXPECT_EQ(1, updater_.skipped_file_count);
  EXPECT_EQ(1, updater_.files_updated);
  EXPECT_EQ("fresh!", read_file(installed("fresh")));
  EXPECT_FALSE(exists(installed("keep_mine")));

  recorder_.lines.clear();
  // A remote manifest the server lacks gives 4 and one line.
  EXPECT_EQ(4, updater_.update(server_, "missing.gz"));
  EXPECT_EQ("Error fetching update file 'missing.gz' from remote server, aborting update.\n", recorder_.all());
}

// ---------------------------------------------------------------------------
// Interrupted downloads, against a scripted server that answers each
// request for the file in turn: a 4000-byte file whose first answer breaks
// off after 1500 bytes.

const int kWhole = 4000;

std::string contents() {
  std::string text;
  // i * 7 % 26 groups as (i * 7) % 26, so the letters step by 7 through the alphabet ('a', 'h',
  // 'o', 'v', 'c', ...) and repeat every 26 bytes.
  for (int i = 0; i < kWhole; ++i) text += static_cast<char>('a' + i * 7 % 26);
  return text;
}

// A 200 answer with the whole length announced and body as sent, then the
// close; an ETag when etag is not empty.
std::string whole_answer(const std::string& body, const std::string& etag) {
  // Content-Length always announces kWhole, so a shorter body followed by the close is a transfer
  // that broke off, e.g. at 1500 of 4000 bytes.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kWhole) + "\r\n" +
         (etag.empty() ? "" : "ETag: " + etag + "\r\n") + "\r\n" + body;
}

// A 206 answer with the bytes of body from first on (cut after sent bytes
// when sent is not negative).
std::string rest_answer(const std::string& body, int first, const std::string& etag, int sent = -1) {
  // For first 1500 this gives "Content-Range: bytes 1500-3999/4000" and Content-Length 2500. With
  // sent 1000, only bytes 1500 to 2499 go out before the close.
  std::string rest = body.substr(first);
  return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
         std::to_string(kWhole - 1) + "/" + std::to_string(kWhole) + "\r\nContent-Length: " +
         std::to_string(rest.size()) + "\r\nETag: " + etag + "\r\n\r\n" + (sent < 0 ? rest : rest.substr(0, sent));
}

// The Range and If-Range lines of a request head, "" when it has none.
std::string range_lines(const std::string& head) {
  std::string lines;
  // Each name starts with CRLF, so only a header at the start of a line matches, and "Range: " is
  // not found inside "If-Range: ".
  for (const char* name : {"\r\nRange: ", "\r\nIf-Range: "}) {
    size_t at = head.find(name);
    // at + 2 skips the CRLF. The result looks like "Range: bytes=1500-;If-Range: \"v1\";", always
    // in that order, whatever order the request used.
    if (at != std::string::npos) lines += head.substr(at + 2, head.find("\r\n", at + 2) - at - 2) + ";";
  }
  return lines;
}

// Gives 0 ms for attempts up to 2, which the lines show as "trying again in 0 ms", and -1 after
// that.
int no_pause(int attempt) { return attempt <= 2 ? 0 : -1; }

class FileUpdaterResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    whole_ = contents();
    // The digest is taken from a file with the whole contents, which is removed at once.
    digest_ = sha256_of(home_.write("scratch", whole_));
    unlink(home_.file("scratch").c_str());
    ASSERT_EQ(1, server_.resolve("127.0.0.1", canned_.port(), kRoot));
    set_up(&updater_, &recorder_);
  }

  // An updater as a run sets it up, telling recorder, without pauses.
  void set_up(quen_file_updater* updater, Recorder* recorder) {
    // Also used for a second updater standing in for the next run, sharing the same directories.
    updater->user_data = recorder;
    updater->print_status_callback = record_line;
    updater->file_progress_callback = record_transfer;
    updater->reach.retry_delay = no_pause;
    ASSERT_EQ(1, updater->set_download_target_directory(home_.file("executables").c_str()));
    ASSERT_EQ(1, updater->set_download_tmp_filename(home_.file("executables/download.tmp").c_str()));
    updater->set_partial_download_filename(partial().c_str());
  }

  std::string partial() const { return home_.file("executables/download.partial"); }
  std::string installed() const { return home_.file("executables/client"); }

  // One update by updater of the client entry (hash: its digest unless
  // given) against answers; true when the client was installed.
  bool update_client(quen_file_updater* updater, const std::vector<std::string>& answers,
                     const std::string& hash = "") {
    // The canned server gives these answers in turn, one per request for the client's path.
    canned_.set_responses(std::string(kRoot) + "/client", answers);
    quen_test::Given client("client", hash.empty() ? digest_.c_str() : hash.c_str(), kWhole);
    PointerArray<const mzu_file_manifest_entry> list;
    list.push(&client.entry);
    int failures = updater->download_failures;
    EXPECT_EQ(0, updater->update(server_, list));
    // Installed means this update added no download failure.
    return updater->download_failures == failures;
  }

  // The Range lines of each request from the first'th on (see
  // range_lines).
  std::vector<std::string> ranges(size_t first) const {
    std::vector<std::string> found;
    std::vector<std::string> heads = canned_.requests();
    // Starting at first skips the requests made by earlier cases on the same server.
    for (size_t i = first; i < heads.size(); ++i) found.push_back(range_lines(heads[i]));
    return found;
  }

  quen_test::CannedHttpServer canned_;
  TempDir home_;
  quen_file_updater updater_;
  quen_http_endpoint server_;
  Recorder recorder_;
  std::string whole_;
  std::string digest_;
};

const char kRefused[] = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";

TEST_F(FileUpdaterResumeTest, ABrokenDownloadIsTriedAgainForTheRestOrFromTheStart) {
  // Breaks off at 1500 of 4000 bytes with ETag "v1"; most cases start this way.
  const std::string cut = whole_answer(whole_.substr(0, 1500), "\"v1\"");
  std::string damaged = whole_;
  // A flipped bit at byte 10, inside the first 1500 bytes, so the kept part is wrong while the
  // rest fetched after it is right.
  damaged[10] ^= 1;
  // What a resumed request must carry: the rest from byte 1500, only if the file is still "v1".
  const std::string rest = "Range: bytes=1500-;If-Range: \"v1\";";
  const std::string broke = "The download of 'client' broke off at 1500 of 4000 bytes; trying again in 0 ms.";
  const std::string resuming = "Resuming download of 'client' at 1500 of 4000 bytes.";
  const std::string refused = "The server did not continue the download of 'client'; downloading it from the start.";
  // In "changed on the server", the ranged request gets a whole 200 with a new ETag. In "another
  // range", the 206 starts at 1000 instead of 1500 and is refused like a 416. With a non-digest
  // hash or no ETag nothing is resumed, so the second request has no Range.
  struct Case {
    const char* name;
    std::string hash;  // empty: the digest
    std::vector<std::string> answers;
    bool installed;
    std::vector<std::string> ranges;  // of each request
    std::vector<std::string> lines;
  } cases[] = {
      {"the rest continues", "", {cut, rest_answer(whole_, 1500, "\"v1\"")}, true, {"", rest}, {broke, resuming}},
      {"changed on the server", "", {cut, whole_answer(whole_, "\"v2\"")}, true, {"", rest},
       {broke, resuming, "The file 'client' changed on the server; downloading it from the start."}},
      {"416 starts over", "", {cut, kRefused, whole_answer(whole_, "\"v1\"")}, true, {"", rest, ""},
       {broke, resuming, refused}},
      {"another range starts over", "", {cut, rest_answer(whole_, 1000, "\"v1\""), whole_answer(whole_, "\"v1\"")},
       true, {"", rest, ""}, {broke, resuming, refused}},
      {"damaged kept bytes start over", "",
       {whole_answer(damaged.substr(0, 1500), "\"v1\""), rest_answer(whole_, 1500, "\"v1\""),
        whole_answer(whole_, "\"v1\"")},
       true, {"", rest, ""},
       {broke, resuming,
        "File 'client' does not match its SHA-256 digest after resuming; downloading it from the start."}},
      {"a range refused twice fails", "", {cut, kRefused, cut, kRefused}, false, {"", rest, "", rest},
       {broke, resuming, refused, broke, resuming, "Unable to update file 'client' - download failed."}},
      {"no digest: from the start again", kToken, {cut, whole_answer(whole_, "\"v1\"")}, true, {"", ""}, {broke}},
      {"no validator: from the start again", "", {whole_answer(whole_.substr(0, 1500), ""), whole_answer(whole_, "")},
       true, {"", ""}, {broke}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.lines.clear();
    // Each case starts without the client installed.
    unlink(installed().c_str());
    // Counts the requests made so far, so ranges() sees only this case's.
    const size_t asked = canned_.requests().size();
    EXPECT_EQ(c.installed, update_client(&updater_, c.answers, c.hash));
    EXPECT_EQ(c.installed ? whole_ : "", read_file(installed()));
    EXPECT_EQ(c.ranges, ranges(asked));
    EXPECT_EQ(c.lines, recorder_.lines);
    // Nothing is kept beside the client: no temporary file, no partial one.
    EXPECT_EQ(c.installed ? std::vector<std::string>{"client"} : std::vector<std::string>{},
              quen_test::directory_names(home_.file("executables")));
  }
}

// What the bytes belong to is on disk before the first of them, so that a
// quit or a crash in the middle leaves them for the next run; bytes no run
// could continue (no digest, no validator) get no record.
TEST_F(FileUpdaterResumeTest, TheRecordOfTheBytesIsWrittenBeforeTheFirstOfThemArrives) {
  // The record holds four lines: name, size, hash digest and validator.
  const std::string record = "name client\nsize 4000\nhash " + digest_ + "\nvalidator \"v1\"\n";
  struct Case {
    const char* name;
    std::string hash;  // empty: the digest
    std::string etag;
    std::string record;  // at the first bytes; empty: none
  } cases[] = {
      {"digest and validator", "", "\"v1\"", record},
      {"no validator", "", "", ""},
      {"no digest", kToken, "\"v1\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(installed().c_str());
    std::string at_first_bytes = "not called";
    std::string data_at_first_bytes;
    // Acts once, at the first report with bytes received: it reads the record beside the partial
    // file and notes where the data is going.
    recorder_.on_transfer = [&](int received, int) {
      if (received == 0 || at_first_bytes != "not called") return;
      at_first_bytes = read_file(partial() + ".info");
      // When no record is kept, the bytes go to the temporary file instead of the partial one.
      data_at_first_bytes = exists(partial()) ? "kept" : "elsewhere";
    };
    EXPECT_TRUE(update_client(&updater_, {whole_answer(whole_, c.etag)}, c.hash));
    EXPECT_EQ(c.record, at_first_bytes);
    EXPECT_EQ(c.record.empty() ? "elsewhere" : "kept", data_at_first_bytes);
    EXPECT_EQ(whole_, read_file(installed()));
    EXPECT_EQ(std::vector<std::string>{"client"}, quen_test::directory_names(home_.file("executables")));
  }
  // The hook captures this test's locals, so it is cleared before they go.
  recorder_.on_transfer = nullptr;
}

// Mirrors: a file the first server fails comes from the next, each named.
TEST_F(FileUpdaterResumeTest, AFileTheServerFailsComesFromTheNextMirror) {
  quen_test::CannedHttpServer second;
  quen_http_endpoint mirror;
  ASSERT_EQ(1, mirror.resolve("127.0.0.1", second.port(), kRoot));
  quen_http_endpoint down;
  // A free port with nothing listening, so this mirror always fails.
  ASSERT_EQ(1, down.resolve("127.0.0.1", quen_test::pick_free_port(), kRoot));
  std::vector<const quen_http_endpoint*> mirrors = {&down, &mirror};
  updater_.mirrors = &mirrors;
  // -1 for every attempt, so each server gets a single try before the next is asked.
  updater_.reach.retry_delay = [](int) { return -1; };
  std::string damaged = whole_;
  damaged[7] ^= 1;
  // first is the fixture's canned server, second_name the dead mirror, and third the working
  // mirror.
  const std::string first = "http://127.0.0.1:" + std::to_string(canned_.port());
  const std::string third = "http://127.0.0.1:" + std::to_string(second.port());
  const std::string second_name = "http://127.0.0.1:" + std::to_string(down.port);
  struct Case {
    const char* name;
    std::string first_answer;
    bool from_mirror;
  } cases[] = {
      {"served by the first", whole_answer(whole_, "\"v1\""), false},
      {"404 at the first", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true},
      {"a damaged file at the first", whole_answer(damaged, ""), true},
  };
  // The working mirror serves the whole file under its own ETag.
  second.set_responses(std::string(kRoot) + "/client", {whole_answer(whole_, "\"m\"")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(installed().c_str());
    recorder_.lines.clear();
    EXPECT_TRUE(update_client(&updater_, {c.first_answer}));
    EXPECT_EQ(whole_, read_file(installed()));
    EXPECT_EQ("File 'client' from " + (c.from_mirror ? third : first) + ".", recorder_.lines.back())
        << recorder_.all();
    // When the first server fails, both mirrors are tried, in list order.
    EXPECT_EQ(c.from_mirror, recorder_.said("Trying 'client' from " + second_name + "."));
    EXPECT_EQ(c.from_mirror, recorder_.said("Trying 'client' from " + third + "."));
  }
}

// Every attempt breaks off: the bytes are kept, and the next run asks for
// the rest only, its progress starting where the bytes end.
TEST_F(FileUpdaterResumeTest, BytesKeptByAFailedUpdateAreContinuedByTheNextRun) {
  // Three answers, each cut: at 1500, then 1000 more to 2500, then 500 more to 3000, so the kept
  // bytes reach 3000.
  EXPECT_FALSE(update_client(&updater_, {whole_answer(whole_.substr(0, 1500), "\"v1\""),
                                         rest_answer(whole_, 1500, "\"v1\"", 1000),
                                         rest_answer(whole_, 2500, "\"v1\"", 500)}));
  EXPECT_EQ(
      (std::vector<std::string>{"The download of 'client' broke off at 1500 of 4000 bytes; trying again in 0 ms.",
                                "Resuming download of 'client' at 1500 of 4000 bytes.",
                                "The download of 'client' broke off at 2500 of 4000 bytes; trying again in 0 ms.",
                                "Resuming download of 'client' at 2500 of 4000 bytes.",
                                "Kept 3000 of 4000 bytes of 'client' to resume the download later.",
                                "Unable to update file 'client' - download failed."}),
      recorder_.lines);
  EXPECT_EQ(whole_.substr(0, 3000), read_file(partial()));
  // The kept bytes and their record stay side by side for the next run.
  EXPECT_EQ((std::vector<std::string>{"download.partial", "download.partial.info"}),
            quen_test::directory_names(home_.file("executables")));

  // A fresh updater sharing the directories, as the next run would be.
  quen_file_updater next_run;
  Recorder next_recorder;
  set_up(&next_run, &next_recorder);
  const size_t asked = canned_.requests().size();
  EXPECT_TRUE(update_client(&next_run, {rest_answer(whole_, 3000, "\"v1\"")}));
  EXPECT_EQ(whole_, read_file(installed()));
  // Only the rest is asked for, under the kept validator.
  EXPECT_EQ(std::vector<std::string>{"Range: bytes=3000-;If-Range: \"v1\";"}, ranges(asked));
  EXPECT_EQ(std::vector<std::string>{"Resuming download of 'client' at 3000 of 4000 bytes."}, next_recorder.lines);
  ASSERT_FALSE(next_recorder.transfers.empty());
  // Progress starts where the kept bytes end.
  EXPECT_EQ(std::make_pair(3000, kWhole), next_recorder.transfers.front());
  EXPECT_EQ(std::make_pair(kWhole, kWhole), next_recorder.transfers.back());
  EXPECT_EQ(std::vector<std::string>{"client"}, quen_test::directory_names(home_.file("executables")));
}

}  // namespace
