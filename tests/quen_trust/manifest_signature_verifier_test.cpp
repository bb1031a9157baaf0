// Signs manifests with real keys and checks them with the streaming
// verifier: the round trip in every block split, and the attacks a
// launcher must refuse (unsigned, unknown key, altered content or
// statement, expired, replayed older serial, malformed line), with key
// rotation.

#include "quen_trust/manifest_signature_verifier.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_signer.h"

namespace {

// A fixed clock for every check; the other times are set relative to it so that no test depends on
// the real time.
const int64_t kNow = 1800000000;
// Thirty days after kNow, so a manifest signed with this expiry is still valid at kNow and also at
// kNow + 1.
const int64_t kExpires = kNow + 30 * 86400;
// One day before kNow; the edge test uses this value as the signed_after bound, with kSigned - 1
// passing and kSigned refused.
const int64_t kSigned = kNow - 86400;
// The name that signed_text puts in the statement and that expect() demands; the "signed for
// another manifest" case signs a different name.
const char kName[] = "channel/manifest.txt.gz";
// Two content lines; the attack cases change "345" to "346" in the second line and drop that line
// entirely.
const char kContent[] =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff         12 tessel_client_beta_1.002\n"
    "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100        345 tessel_client_1.001\n";

// Owns a fresh generated key and its public form, so each fixture instance signs with new keys;
// the destructor frees the private key.
struct Key {
  Key() : pkey(manifest_ed25519_generate()) { EXPECT_EQ(1, manifest_ed25519_public_key(pkey, &pub)); }
  ~Key() { EVP_PKEY_free(pkey); }
  EVP_PKEY* pkey;
  manifest_public_key pub;
};

// Signs with the previous-release option, so the lines hold a version 1 line followed by the
// version 2 line, and the content follows them. Defaults give the expected name and a signing time
// before kNow.
std::string signed_text(const Key& key, int64_t serial, int64_t expires, const std::string& content,
                        const char* name = kName, int64_t signed_at = kSigned) {
  Buffer lines;
  // The terms are in the order name, serial, signed_at, expires, which differs from this
  // function's own order of serial before expires.
  EXPECT_EQ(1, manifest_sign(key.pkey, {name, serial, signed_at, expires}, manifest_signature_lines::with_previous_release,
                             content.data(), content.size(), &lines));
  return std::string(lines.text) + content;
}

// The text without its first (version 1) line.
std::string current_only(const std::string& text) { return text.substr(text.find('\n') + 1); }

// A signed_after of -1 puts no bound on the signing time; the edge test shows the signing time
// must be strictly greater than any bound that is set.
manifest_signature_expectation expect(int64_t now, int64_t highest_serial, int64_t signed_after = -1) {
  return {kName, now, highest_serial, signed_after};
}

// Replaces only the first occurrence. A missing pattern fails the test but still returns the text
// unchanged, so the case goes on to its own expectation.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The value of field ("serial=") on the first line of text.
std::string field_of(const std::string& text, const std::string& field) {
  // Searches for the field with a leading space, then skips that space and the field name. For
  // example, "serial=" on "... serial=5 expires=..." gives "5"; the value ends at the next space
  // or newline.
  size_t start = text.find(" " + field) + 1 + field.size();
  return text.substr(start, text.find_first_of(" \n", start) - start);
}

// Each test gets three new keys. stranger_ is never trusted by verify(), so its signatures stand
// for unknown keys.
class ManifestSignatureVerifierTest : public testing::Test {
 protected:
  // Verifies text in blocks of block bytes (0: whole) trusting keys.
  manifest_signature_result verify(const std::string& text, std::vector<const Key*> keys, int64_t now = kNow,
                                   int64_t highest_serial = 0, size_t block = 0,
                                   int64_t signed_after = -1) {
    // start() takes a contiguous array of public keys, so the Key pointers are copied into one.
    std::vector<manifest_public_key> trusted;
    for (const Key* key : keys) trusted.push_back(key->pub);
    EXPECT_EQ(1, verifier_.start(trusted.data(), static_cast<int>(trusted.size()), expect(now, highest_serial, signed_after)));
    // A block larger than the text means one feed carries the whole text; an empty text gets no
    // feed at all, and finish alone decides.
    if (block == 0) block = text.size() + 1;
    // feed's return is ignored because it returns 0 once a refusal is known. The loop keeps going,
    // and finish() reports the reason.
    for (size_t at = 0; at < text.size(); at += block) {
      verifier_.feed(text.data() + at, std::min(block, text.size() - at));
    }
    return verifier_.finish();
  }

  Key first_, second_, stranger_;
  // One verifier is reused: each start() begins a fresh check, as the split loop relies on.
  manifest_signature_verifier verifier_;
};

TEST_F(ManifestSignatureVerifierTest, ASignedManifestVerifiesWhereverItsBlocksSplit) {
  const std::string text = signed_text(first_, 5, kExpires, kContent);
  // The splits run from 0 to the full size, so both an empty first feed and an empty second feed
  // must be accepted.
  for (size_t split = 0; split <= text.size(); ++split) {
    SCOPED_TRACE(split);
    ASSERT_EQ(1, verifier_.start(&first_.pub, 1, expect(kNow, 0)));
    ASSERT_EQ(1, verifier_.feed(text.data(), split));
    ASSERT_EQ(1, verifier_.feed(text.data() + split, text.size() - split));
    ASSERT_EQ(MANIFEST_SIGNATURE_OK, verifier_.finish());
    // After OK, signature() exposes the accepted line's serial, expiry and key id.
    EXPECT_EQ(5, verifier_.signature().serial);
    EXPECT_EQ(kExpires, verifier_.signature().expires);
    EXPECT_STREQ(first_.pub.id, verifier_.signature().key_id);
  }
  // Block 1 feeds the text one byte at a time.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(text, {&first_}, kNow, 0, 1));
  // A second finish() without new input repeats the same result.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verifier_.finish());
  // Empty content still has a digest that can be signed and verified.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(signed_text(first_, 1, kExpires, ""), {&first_}));
}

// A text sent again after a broken connection is checked from its first
// byte, whatever the first attempt had fed or decided.
TEST_F(ManifestSignatureVerifierTest, ARestartChecksTheTextAgainFromItsStart) {
  const std::string text = signed_text(first_, 5, kExpires, kContent);
  // The first attempt stops after 10 bytes, after half the text, or after all of it, and each is
  // then spoiled with a garbage line.
  for (size_t fed : {size_t{10}, text.size() / 2, text.size()}) {
    SCOPED_TRACE(fed);
    // A highest serial of 4 lets serial 5 pass.
    ASSERT_EQ(1, verifier_.start(&first_.pub, 1, expect(kNow, 4)));
    verifier_.feed(text.data(), fed);
    verifier_.feed("garbage\n", 8);
    // restart() drops whatever was fed but keeps the keys and expectation given to start().
    ASSERT_EQ(1, verifier_.restart());
    ASSERT_EQ(1, verifier_.feed(text.data(), text.size()));
    EXPECT_EQ(MANIFEST_SIGNATURE_OK, verifier_.finish());
  }
  // The serial of the start still holds.
  ASSERT_EQ(1, verifier_.start(&first_.pub, 1, expect(kNow, 6)));
  ASSERT_EQ(1, verifier_.restart());
  verifier_.feed(text.data(), text.size());
  EXPECT_EQ(MANIFEST_SIGNATURE_ROLLED_BACK, verifier_.finish());
}

TEST_F(ManifestSignatureVerifierTest, AttacksAreRefusedWithTheirReason) {
  const std::string both = signed_text(first_, 5, kExpires, kContent);
  // good is the version 2 line plus the content, and line is that version 2 line alone with its
  // line feed.
  const std::string good = current_only(both);
  const std::string line = good.substr(0, good.find('\n') + 1);
  // The version 1 line, which the signer puts first.
  const std::string old_line = both.substr(0, both.find('\n') + 1);
  const std::string evil_content = replaced(kContent, "345 tessel_client_1", "346 tessel_client_1");
  std::string evil_sha256;
  {
    // An attacker who digests the altered content and puts it in the line.
    std::string resigned = current_only(signed_text(stranger_, 5, kExpires, evil_content));
    // This digest matches evil_content, but the statement is signed by a stranger. Put into line,
    // it therefore leaves first_'s signature over a statement that no longer matches.
    evil_sha256 = field_of(resigned, "sha256=");
  }
  // With first_ and second_ trusted, naming second_'s id gives BAD_SIGNATURE rather than
  // UNKNOWN_KEY. A version 1 line with no version 2 line after it is OLD_FORMAT, while two version
  // 1 lines are BAD_LINE.
  struct Case {
    const char* what;
    std::string text;
    manifest_signature_result expected;
  } cases[] = {
      {"no text", "", MANIFEST_SIGNATURE_UNSIGNED},
      {"unsigned", kContent, MANIFEST_SIGNATURE_UNSIGNED},
      {"signature line not first", "# published\n" + good, MANIFEST_SIGNATURE_UNSIGNED},
      {"key not trusted", signed_text(stranger_, 5, kExpires, kContent), MANIFEST_SIGNATURE_UNKNOWN_KEY},
      {"one byte of content altered", line + evil_content, MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"line added", good + "0123456789abcdef 1 tessel_client_9\n", MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"line removed", line + std::string(kContent).substr(0, std::string(kContent).find('\n') + 1),
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"content digest replaced", replaced(line, field_of(line, "sha256="), evil_sha256) + evil_content,
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"serial raised", replaced(good, "serial=5 ", "serial=6 "), MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"expiry postponed",
       replaced(good, "expires=" + std::to_string(kExpires), "expires=" + std::to_string(kExpires + 1)),
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"key id of another trusted key", replaced(good, first_.pub.id, second_.pub.id),
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"signature of another manifest",
       replaced(good, field_of(good, "sig="), field_of(current_only(signed_text(first_, 6, kExpires, kContent)), "sig=")),
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"expired", signed_text(first_, 5, kNow, kContent), MANIFEST_SIGNATURE_EXPIRED},
      {"older serial", signed_text(first_, 3, kExpires, kContent), MANIFEST_SIGNATURE_ROLLED_BACK},
      {"signed for another manifest", signed_text(first_, 5, kExpires, kContent, "other/manifest.txt.gz"),
       MANIFEST_SIGNATURE_OTHER_MANIFEST},
      {"manifest name changed", replaced(good, kName, "other/manifest.txt.gz"), MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"signing time moved", replaced(good, "signed=" + std::to_string(kSigned), "signed=" + std::to_string(kNow)),
       MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"only the version 1 line", old_line + kContent, MANIFEST_SIGNATURE_OLD_FORMAT},
      {"version 1 line alone", old_line, MANIFEST_SIGNATURE_OLD_FORMAT},
      {"version 1 line twice", old_line + both, MANIFEST_SIGNATURE_BAD_LINE},
      {"version 2 line before version 1", line + old_line + kContent, MANIFEST_SIGNATURE_BAD_SIGNATURE},
      {"malformed line", replaced(good, "serial=5 ", "serial=05 "), MANIFEST_SIGNATURE_BAD_LINE},
      {"line ends in CR LF", replaced(good, "\n", "\r\n"), MANIFEST_SIGNATURE_BAD_LINE},
      {"line without line feed", line.substr(0, line.size() - 1), MANIFEST_SIGNATURE_BAD_LINE},
      {"endless line", "#tessel-signature v1 " + std::string(100000, 'a'), MANIFEST_SIGNATURE_BAD_LINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must give the same reason whole, byte by byte and in 7-byte blocks.
    for (size_t block : {size_t(0), size_t(1), size_t(7)}) {
      SCOPED_TRACE(block);
      // A highest serial of 4 makes serial 3 ROLLED_BACK and lets serial 5 pass.
      EXPECT_EQ(c.expected, verify(c.text, {&first_, &second_}, kNow, 4, block));
    }
  }
}

TEST_F(ManifestSignatureVerifierTest, TheEdgesOfExpirySerialAndSigningTimeHold) {
  const std::string text = signed_text(first_, 5, kExpires, kContent);
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(text, {&first_}, kNow, 0, 0, kSigned - 1));
  // A signing time equal to signed_after counts as a rollback, not as a newer manifest.
  EXPECT_EQ(MANIFEST_SIGNATURE_ROLLED_BACK, verify(text, {&first_}, kNow, 0, 0, kSigned));
  // The version 2 line alone also verifies.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(current_only(text), {&first_}));
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(signed_text(first_, 5, kNow + 1, kContent), {&first_}));
  // The manifest is valid at kNow but expired at kNow + 1, so now equal to expires is expired.
  EXPECT_EQ(MANIFEST_SIGNATURE_EXPIRED, verify(signed_text(first_, 5, kNow + 1, kContent), {&first_}, kNow + 1));
  // A serial equal to the highest accepted passes; the next line shows that one below it does not.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(signed_text(first_, 5, kExpires, kContent), {&first_}, kNow, 5));
  EXPECT_EQ(MANIFEST_SIGNATURE_ROLLED_BACK, verify(signed_text(first_, 5, kExpires, kContent), {&first_}, kNow, 6));
  // INT64_MAX for serial, expiry and highest serial must verify without overflowing.
  EXPECT_EQ(MANIFEST_SIGNATURE_OK,
            verify(signed_text(first_, INT64_MAX, INT64_MAX, kContent), {&first_}, kNow, INT64_MAX));
}

TEST_F(ManifestSignatureVerifierTest, EveryTrustedKeyVerifiesSoKeysCanRotate) {
  const std::string by_first = signed_text(first_, 7, kExpires, kContent);
  const std::string by_second = signed_text(second_, 8, kExpires, kContent);
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(by_first, {&first_, &second_}));
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(by_second, {&first_, &second_}));
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verify(by_second, {&second_}));
  // Only the key that signed counts; trusting another key does not help.
  EXPECT_EQ(MANIFEST_SIGNATURE_UNKNOWN_KEY, verify(by_first, {&second_}));
  EXPECT_EQ(MANIFEST_SIGNATURE_UNKNOWN_KEY, verify(by_second, {&first_}));
}

TEST_F(ManifestSignatureVerifierTest, ARefusalIsKnownAtTheFirstLineAndTheRestIsIgnored) {
  // Covers unsigned content with a long tail, a signature by an untrusted key, and a version 1
  // line that never ends.
  const std::string texts[] = {std::string(kContent) + std::string(100000, 'x'),
                               signed_text(stranger_, 5, kExpires, kContent),
                               "#tessel-signature v1 " + std::string(100000, 'a')};
  for (const std::string& text : texts) {
    ASSERT_EQ(1, verifier_.start(&first_.pub, 1, expect(kNow, 0)));
    size_t at = 0;
    while (at < text.size() && verifier_.feed(text.data() + at, 1)) ++at;
    // At most two maximum-length lines and their line feeds are read before the refusal.
    EXPECT_LE(at, 2 * (kManifestSignatureLineMost + 1)) << "a version 1 line and the signature line";
    // Once refused, every further feed returns 0.
    EXPECT_EQ(0, verifier_.feed(text.data(), text.size()));
    EXPECT_NE(MANIFEST_SIGNATURE_OK, verifier_.finish());
  }
}

TEST_F(ManifestSignatureVerifierTest, ALargeManifestStreamsThroughTheDigest) {
  // The publisher digests as it writes; the verifier as it reads: neither
  // holds the content.
  const std::string block(65536, 'm');
  // 256 blocks of 65536 bytes each.
  const int blocks = 256;  // 16 MiB
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ASSERT_EQ(1, EVP_DigestInit_ex(digest, EVP_sha256(), nullptr));
  for (int i = 0; i < blocks; ++i) EVP_DigestUpdate(digest, block.data(), block.size());
  unsigned char sha256[32];
  EVP_DigestFinal_ex(digest, sha256, nullptr);
  EVP_MD_CTX_free(digest);
  Buffer line;
  // Signs a digest computed outside, so the content is never passed to the signer.
  ASSERT_EQ(1, manifest_sign_digest(first_.pkey, {kName, 9, kSigned, kExpires}, sha256, &line));

  ASSERT_EQ(1, verifier_.start(&first_.pub, 1, expect(kNow, 0)));
  ASSERT_EQ(1, verifier_.feed(line.text, static_cast<size_t>(line.length)));
  // Every content block after the line must be accepted.
  for (int i = 0; i < blocks; ++i) ASSERT_EQ(1, verifier_.feed(block.data(), block.size()));
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verifier_.finish());
}

TEST_F(ManifestSignatureVerifierTest, ReasonsAndStartingRules) {
  const manifest_signature_result results[] = {
      MANIFEST_SIGNATURE_OK,          MANIFEST_SIGNATURE_UNSIGNED,      MANIFEST_SIGNATURE_BAD_LINE,
      MANIFEST_SIGNATURE_UNKNOWN_KEY, MANIFEST_SIGNATURE_BAD_SIGNATURE, MANIFEST_SIGNATURE_EXPIRED,
      MANIFEST_SIGNATURE_ROLLED_BACK, MANIFEST_SIGNATURE_OLD_FORMAT,    MANIFEST_SIGNATURE_OTHER_MANIFEST};
  std::vector<std::string> sentences;
  for (manifest_signature_result r : results) {
    std::string sentence = manifest_signature_sentence(r);
    // Every reason must start with the shared prefix, end with a period, and differ from every
    // other reason.
    EXPECT_EQ(0u, sentence.find("The update server's manifest ")) << sentence;
    EXPECT_EQ('.', sentence.back());
    for (const std::string& other : sentences) EXPECT_NE(other, sentence);
    sentences.push_back(sentence);
  }
  manifest_signature_verifier fresh;
  // A verifier that was never started refuses input, finishes as UNSIGNED, and cannot restart.
  EXPECT_EQ(0, fresh.feed("x", 1));
  EXPECT_EQ(MANIFEST_SIGNATURE_UNSIGNED, fresh.finish());
  EXPECT_EQ(0, fresh.restart()) << "never started";
  std::vector<manifest_public_key> many(kManifestTrustedKeysMost + 1, first_.pub);
  // Zero keys and one key over the limit are refused. Exactly the limit is accepted even though
  // every entry is the same key.
  EXPECT_EQ(0, fresh.start(many.data(), 0, expect(kNow, 0)));
  EXPECT_EQ(0, fresh.start(many.data(), kManifestTrustedKeysMost + 1, expect(kNow, 0)));
  EXPECT_EQ(1, fresh.start(many.data(), kManifestTrustedKeysMost, expect(kNow, 0)));
  // A manifest name one byte over kManifestSignedNameMost is refused at start.
  EXPECT_EQ(0, fresh.start(many.data(), 1, {std::string(kManifestSignedNameMost + 1, 'a').c_str(), kNow, 0, -1}));
}

}  // namespace
