// The update run's trust in the server's manifest: the build's keys, the
// stored serial read before the fetch and written after it, and the
// sentences logged. The manifest text is fed to the verifier as a fetch
// would; the attacks themselves are the verifier's own tests.

#include "quen_trust/manifest_trust.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "quen_trust/manifest_key_files.h"
#include "quen_trust/manifest_signer.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;
using quen_test::update_test_key;

// The manifest the signatures name.
const char kManifest[] = "manifest_macos_executables.txt.gz";
const int64_t kNow = 1800000000;
const char kContent[] = "00112233445566778899aabbccddeeff         12 tessel_client_1.002\n";

class ManifestTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    keys_ = read_file(update_test_key("first.pub")) + ";" + read_file(update_test_key("second.pub"));
    key_ = manifest_private_key_file_read(update_test_key("second.pem").c_str());
    ASSERT_NE(nullptr, key_);
  }
  void TearDown() override { EVP_PKEY_free(key_); }

  // One update run's check of a manifest signed with serial: the result
  // of fetched() for the fetch result a fetch through the verifier gives.
  int run(manifest_trust& trust, int64_t serial, int64_t signed_at = kNow - 60, int64_t now = kNow) {
    if (trust.prepare(keys_.c_str(), retired_.c_str(), kManifest, serial_path().c_str(), key_path().c_str(), now) !=
        manifest_trust_start::go) {
      return -1;
    }
    Buffer line;
    EXPECT_EQ(1, manifest_sign(key_, {kManifest, serial, signed_at, kNow + 60},
                               manifest_signature_lines::with_previous_release, kContent, strlen(kContent), &line));
    std::string text = line.text + std::string(kContent);
    manifest_signature_verifier* verifier = trust.verifier();
    EXPECT_NE(nullptr, verifier);
    bool fed = verifier->feed(text.data(), text.size());
    bool accepted = fed && verifier->finish() == MANIFEST_SIGNATURE_OK;
    return trust.fetched(accepted ? manifest_fetch_verdict::fetched : manifest_fetch_verdict::refused);
  }

  std::string serial_path() const { return dir_.file("update_serial.txt"); }
  std::string key_path() const { return dir_.file("update_serial_key.txt"); }

  TempDir dir_;
  std::string keys_;
  std::string retired_;
  EVP_PKEY* key_ = nullptr;
};

// The reader of a manifest whose signature holds may refuse a line of it:
// the refusal is the reader's sentence; when the signature does not hold,
// it is the signature's. Neither stores a serial.
TEST_F(ManifestTrustTest, ALineTheReaderRefusesIsRefusedInTheReadersWordsOnlyWhenSigned) {
  const char kReader[] = "The update server's manifest is signed, but lists a name this launcher refuses: 'x/..'.";
  Buffer line;
  ASSERT_EQ(1, manifest_sign(key_, {kManifest, 3, kNow - 60, kNow + 60}, manifest_signature_lines::current, kContent,
                             strlen(kContent), &line));
  const std::string text = line.text + std::string(kContent);
  std::string altered = text;
  altered[altered.size() - 2] = '3';
  for (const bool is_altered : {false, true}) {
    SCOPED_TRACE(is_altered);
    LogCapture log;
    manifest_trust trust;
    ASSERT_EQ(manifest_trust_start::go,
              trust.prepare(keys_.c_str(), retired_.c_str(), kManifest, serial_path().c_str(), key_path().c_str(), kNow));
    const std::string& fed = is_altered ? altered : text;
    trust.verifier()->feed(fed.data(), fed.size());
    EXPECT_EQ(0, trust.fetched(manifest_fetch_verdict::refused, kReader));
    const std::string expected =
        is_altered ? manifest_signature_sentence(MANIFEST_SIGNATURE_BAD_SIGNATURE) : std::string(kReader);
    EXPECT_EQ(expected, trust.refusal());
    EXPECT_EQ(expected + "\n", log.text());
    EXPECT_NE(0, access(serial_path().c_str(), F_OK));
  }
}

TEST_F(ManifestTrustTest, TheHighestAcceptedSerialIsKeptAcrossRuns) {
  const struct {
    int64_t serial;
    int accepted;
    const char* stored;
  } runs[] = {{5, 1, "5\n"}, {4, 0, "5\n"}, {5, 1, "5\n"}, {9, 1, "9\n"}, {1, 0, "9\n"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.serial);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(r.accepted, run(trust, r.serial));
    EXPECT_EQ(r.stored, read_file(serial_path()));
    const std::string expected =
        r.accepted ? "Manifest signature verified: key " + std::string(trust.verifier()->signature().key_id) +
                         ", serial " + std::to_string(r.serial) + ".\n"
                   : std::string(manifest_signature_sentence(MANIFEST_SIGNATURE_ROLLED_BACK)) + "\n";
    EXPECT_EQ(expected, log.text());
    if (r.accepted) {
      EXPECT_EQ(nullptr, trust.refusal());
    } else {
      EXPECT_STREQ(manifest_signature_sentence(MANIFEST_SIGNATURE_ROLLED_BACK), trust.refusal());
    }
  }
}

// What cannot be trusted refuses before anything is fetched; a build
// without keys checks nothing and says so.
TEST_F(ManifestTrustTest, BeforeTheFetch) {
  const char kBadKeys[] = "The update keys this launcher was built with cannot be read, so updates are refused.";
  const struct {
    const char* name;
    std::string keys;
    std::string retired;
    const char* serial_file;  // null: none
    manifest_trust_start prepared;
    const char* refusal;
  } cases[] = {
      {"no keys", "", "", "garbage", manifest_trust_start::go, nullptr},
      {"malformed key", keys_ + ";ed25519:AAAA", "", nullptr, manifest_trust_start::refused, kBadKeys},
      {"malformed retired key", keys_, "ed25519:AAAA", nullptr, manifest_trust_start::refused, kBadKeys},
      {"a key both trusted and retired", keys_, read_file(update_test_key("first.pub")), nullptr,
       manifest_trust_start::refused, kBadKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.serial_file) dir_.write("update_serial.txt", c.serial_file);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(c.prepared, trust.prepare(c.keys.c_str(), c.retired.c_str(), kManifest, serial_path().c_str(),
                                        key_path().c_str(), kNow));
    EXPECT_EQ(nullptr, trust.verifier());
    if (c.refusal) {
      EXPECT_STREQ(c.refusal, trust.refusal());
      EXPECT_NE(std::string::npos, log.text().find(c.refusal)) << log.text();
    } else {
      EXPECT_EQ(1, trust.fetched(manifest_fetch_verdict::fetched));
      EXPECT_EQ(1, trust.fetched(manifest_fetch_verdict::failed));
      EXPECT_EQ("Updates are not signed: this launcher was built without update keys.\n", log.text());
    }
    unlink(serial_path().c_str());
  }
}

// A damaged serial file names itself and what to do; a manifest signed
// after the damage is newer than any accepted before, so it is taken and
// its serial replaces the damaged record.
TEST_F(ManifestTrustTest, ADamagedSerialFileWaitsForAManifestSignedAfterTheDamage) {
  dir_.write("update_serial.txt", "5 and more\n");
  const struct timespec times[2] = {{kNow - 3600, 0}, {kNow - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, serial_path().c_str(), times, AT_SYMLINK_NOFOLLOW));
  const std::string sentence = "The record of accepted updates '" + serial_path() +
                               "' is damaged: updates wait for a manifest published after the damage, or remove "
                               "that file to update now.";
  {
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(0, run(trust, 9, kNow - 7200));
    EXPECT_EQ(sentence, trust.refusal());
    EXPECT_NE(std::string::npos, log.text().find("The serial file '" + serial_path() + "' is damaged")) << log.text();
    EXPECT_EQ("5 and more\n", read_file(serial_path()));
  }
  LogCapture log;
  manifest_trust trust;
  EXPECT_EQ(1, run(trust, 3, kNow - 60));
  EXPECT_EQ("3\n", read_file(serial_path()));
  EXPECT_NE(std::string::npos, log.text().find("now holds the serial of the manifest just verified")) << log.text();
}

// The key record beside the serial, judged by this build's keys (the
// first and second trusted, a third retired; every manifest here is
// signed with the second): the floor is the highest serial of a trusted
// key, a retired key's serials no longer count and the key is marked
// retired, and a key of a newer launcher stops the run before any fetch.
// The record is stored first, then the serial file with the floor.
TEST_F(ManifestTrustTest, TheKeyRecordGivesTheFloorOrSaysANewerLauncherHasTakenOver) {
  const std::string retired_key = "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  retired_ = retired_key;
  manifest_public_key trusted[2];
  ASSERT_EQ(2, manifest_trusted_keys_parse(keys_.c_str(), trusted, 2));
  manifest_public_key retired;
  ASSERT_EQ(1, manifest_trusted_keys_parse(retired_key.c_str(), &retired, 1));
  const std::string first = trusted[0].id;
  const std::string second = trusted[1].id;
  const std::string third = retired.id;
  const std::string other = "0123456789abcdef";  // a newer launcher's key
  // The record after the second key's serial N is stored.
  auto stored = [&](const std::string& before_second, const std::string& after_second, int64_t n) {
    std::string lines[] = {before_second, second + " " + std::to_string(n) + "\n", after_second,
                           third + " retired\n"};
    std::sort(std::begin(lines), std::end(lines));
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
  };
  const struct {
    const char* name;
    const char* serial_before;  // null: no file
    std::string key_before;     // empty: no file
    int64_t offered;
    int accepted;  // -1: superseded, nothing fetched
    const char* serial_after;
    std::string key_after;
    std::string line;  // logged
  } cases[] = {
      {"a trusted key's serial is the floor", "9\n", first + " 9\n", 3, 0, "9\n", first + " 9\n", ""},
      {"raised", "9\n", first + " 9\n", 12, 1, "12\n", stored(first + " 9\n", "", 12), ""},
      {"a retired key's huge serial no longer counts", "9223372036854775807\n",
       third + " 9223372036854775807\n", 1, 1, "1\n", stored("", "", 1),
       "The update serials accepted with key " + third +
           " (up to 9223372036854775807) no longer count: this launcher retires that key, so its record starts "
           "afresh.\n"},
      {"a newer launcher's key", "5\n", other + " 5\n", 7, -1, "5\n", other + " 5\n",
       "The record of accepted updates '" + key_path() + "' holds serials of key " + other +
           ", which a newer launcher accepted updates with and this launcher does not know: this launcher runs "
           "no update. Start the newest launcher you have, or install the current one from the game's site.\n"},
      {"a trusted key retired by a newer launcher", "5\n", first + " retired\n" + second + " 5\n", 7, -1, "5\n",
       first + " retired\n" + second + " 5\n",
       "The record of accepted updates '" + key_path() + "' marks key " + first +
           ", which this launcher trusts, as retired by a newer launcher: this launcher runs no update."},
      {"an earlier release's record", "9\n", first + "\n", 12, 1, "12\n", stored(first + " 9\n", "", 12), ""},
      {"an earlier release's record of an unknown key", "9\n", other + "\n", 12, -1, "9\n", other + "\n",
       "holds serials of key " + other},
      {"a serial without a key record stands", "9\n", "", 3, 0, "9\n", "", ""},
      {"a serial without a key record, raised", "9\n", "", 12, 1, "12\n", stored("", "", 12), ""},
      {"the same serial again writes nothing", "6\n", stored("", "", 6), 6, 1, "6\n", stored("", "", 6), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(serial_path().c_str());
    unlink(key_path().c_str());
    if (c.serial_before) dir_.write("update_serial.txt", c.serial_before);
    if (!c.key_before.empty()) dir_.write("update_serial_key.txt", c.key_before);
    // A file that is rewritten gets a new time.
    const struct timespec old_times[2] = {{kNow - 3600, 0}, {kNow - 3600, 0}};
    for (const std::string& path : {serial_path(), key_path()}) utimensat(AT_FDCWD, path.c_str(), old_times, 0);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(c.accepted, run(trust, c.offered));
    if (c.accepted < 0) {
      EXPECT_EQ(nullptr, trust.verifier());
    }
    EXPECT_EQ(c.serial_after, read_file(serial_path()));
    EXPECT_EQ(c.key_after, read_file(key_path()));
    EXPECT_NE(std::string::npos, log.text().find(c.line)) << log.text();
    if (c.key_after == c.key_before && c.serial_after == std::string(c.serial_before)) {
      struct stat info;
      EXPECT_TRUE(stat(serial_path().c_str(), &info) == 0 && info.st_mtime == kNow - 3600) << "rewritten";
    }
  }
}

// A launcher without keys knows none: a record that holds a key's serial
// means a launcher with keys has taken over here.
TEST_F(ManifestTrustTest, ALauncherWithoutKeysIsSupersededByAnyKeyedRecord) {
  dir_.write("update_serial.txt", "5\n");
  dir_.write("update_serial_key.txt", "0123456789abcdef 5\n");
  LogCapture log;
  manifest_trust trust;
  EXPECT_EQ(manifest_trust_start::superseded,
            trust.prepare("", "", kManifest, serial_path().c_str(), key_path().c_str(), kNow));
  EXPECT_NE(std::string::npos, log.text().find("holds serials of key 0123456789abcdef")) << log.text();
  EXPECT_EQ(std::string::npos, log.text().find("Updates are not signed")) << log.text();
}

// A damaged key record is a damaged record of accepted updates: manifests
// signed before its last change are refused, a later one starts it anew.
TEST_F(ManifestTrustTest, ADamagedKeyRecordWaitsForAManifestSignedAfterTheDamage) {
  dir_.write("update_serial.txt", "5\n");
  dir_.write("update_serial_key.txt", "not a record\n");
  const struct timespec times[2] = {{kNow - 3600, 0}, {kNow - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, key_path().c_str(), times, AT_SYMLINK_NOFOLLOW));
  {
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(0, run(trust, 9, kNow - 7200));
    EXPECT_EQ("The record of accepted updates '" + key_path() +
                  "' is damaged: updates wait for a manifest published after the damage, or remove that file to "
                  "update now.",
              trust.refusal());
    EXPECT_NE(std::string::npos, log.text().find("The key record '" + key_path() + "' is damaged")) << log.text();
  }
  LogCapture log;
  manifest_trust trust;
  EXPECT_EQ(1, run(trust, 3, kNow - 60));
  EXPECT_EQ("3\n", read_file(serial_path()));
  EXPECT_EQ(std::string(trust.verifier()->signature().key_id) + " 3\n", read_file(key_path()));
  EXPECT_NE(std::string::npos, log.text().find("now holds the serial of the manifest just verified")) << log.text();
}

// An expired manifest: the log gives its times and the clock's; a clock
// far past the expiry is named as the likely fault.
TEST_F(ManifestTrustTest, AnExpiredManifestBlamesTheClockOnlyWhenItIsFarOff) {
  const struct {
    int64_t now;
    const char* refusal_begins;
  } cases[] = {
      {kNow + 86400, "The update server's manifest has expired."},
      {kNow + 365 * 86400, "This computer's clock looks wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(0, run(trust, 5, kNow - 60, c.now));
    EXPECT_EQ(0u, std::string(trust.refusal()).find(c.refusal_begins)) << trust.refusal();
    EXPECT_NE(std::string::npos, log.text().find("and expired at 2027-01-15 08:01:00 UTC; this computer's clock says"))
        << log.text();
  }
}

}  // namespace
