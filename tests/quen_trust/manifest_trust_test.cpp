// The update run's trust in the server's manifest: the build's keys, the
// stored serial read before the fetch and written after it, and the
// sentences logged. The manifest text is fed to the verifier as a fetch
// would; the attacks themselves are the verifier's own tests.

#include "quen_trust/manifest_trust.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (!trust.prepare(keys_.c_str(), kManifest, serial_path().c_str(), key_path().c_str(), now)) return -1;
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
    ASSERT_EQ(1, trust.prepare(keys_.c_str(), kManifest, serial_path().c_str(), key_path().c_str(), kNow));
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
    const char* serial_file;  // null: none
    int prepared;
    const char* refusal;
  } cases[] = {
      {"no keys", "", "garbage", 1, nullptr},
      {"malformed key", keys_ + ";ed25519:AAAA", nullptr, 0, kBadKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.serial_file) dir_.write("update_serial.txt", c.serial_file);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(c.prepared, trust.prepare(c.keys.c_str(), kManifest, serial_path().c_str(), key_path().c_str(), kNow));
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

// The key record beside the serial: a serial signed by a key this build no
// longer trusts is ignored, however high (a leaked key's), and the next
// accepted serial replaces it; any other record leaves the serial standing
// and is written, with the signing key, whenever a serial is stored.
TEST_F(ManifestTrustTest, TheKeyRecordDecidesWhetherTheStoredSerialStands) {
  manifest_public_key trusted[2];
  ASSERT_EQ(2, manifest_trusted_keys_parse(keys_.c_str(), trusted, 2));
  const std::string first = std::string(trusted[0].id) + "\n";
  const std::string second = std::string(trusted[1].id) + "\n";  // signs every manifest here
  const std::string other = "0123456789abcdef\n";
  const std::string damaged = "not a key\n";
  const std::string none;  // no file
  const struct {
    const char* name;
    const char* serial_before;  // null: no file
    std::string key_before;
    int64_t offered;
    int accepted;
    const char* serial_after;
    std::string key_after;
    bool afresh;
  } cases[] = {
      {"untrusted key starts afresh", "9\n", other, 3, 1, "3\n", second, true},
      {"leaked key's huge serial", "9223372036854775807\n", other, 1, 1, "1\n", second, true},
      {"damaged serial of an untrusted key", "9 and more\n", other, 3, 1, "3\n", second, true},
      {"trusted key's serial stands", "9\n", first, 3, 0, "9\n", first, false},
      {"trusted key's serial raised", "9\n", first, 12, 1, "12\n", second, false},
      {"missing record: serial stands", "9\n", none, 3, 0, "9\n", none, false},
      {"missing record filled in", "9\n", none, 12, 1, "12\n", second, false},
      {"damaged record: serial stands", "9\n", damaged, 3, 0, "9\n", damaged, false},
      {"damaged record replaced", "9\n", damaged, 12, 1, "12\n", second, false},
      {"untrusted record, no serial", nullptr, other, 2, 1, "2\n", second, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(serial_path().c_str());
    unlink(key_path().c_str());
    if (c.serial_before) dir_.write("update_serial.txt", c.serial_before);
    if (!c.key_before.empty()) dir_.write("update_serial_key.txt", c.key_before);
    LogCapture log;
    manifest_trust trust;
    EXPECT_EQ(c.accepted, run(trust, c.offered));
    EXPECT_EQ(c.serial_after, read_file(serial_path()));
    EXPECT_EQ(c.key_after, read_file(key_path()));
    const std::string afresh = "The highest update serial accepted was signed by key 0123456789abcdef, which this "
                               "launcher no longer trusts: the record of accepted updates starts afresh.\n";
    EXPECT_EQ(c.afresh, log.text().find(afresh) != std::string::npos) << log.text();
  }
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
