/*
 * Checks a signed manifest as a small state machine. start copies the keys and expectation and
 * begins a SHA-256 context. feed gathers the first line and hands it to judge_line, which skips
 * one version 1 line and checks the version 2 line's key, signature, name, expiry and serial
 * before the content is digested. refuse records every verdict and ends in kDecided, and finish
 * judges a line left without its line feed and compares the digest.
 */
#include "quen_trust/manifest_signature_verifier.h"

#include <string.h>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_expiry.h"
#include "quen_trust/manifest_text_codes.h"

const char* manifest_signature_sentence(manifest_signature_result result) {
  switch (result) {
    case MANIFEST_SIGNATURE_OK:
      return "The update server's manifest is signed by a trusted key.";
    case MANIFEST_SIGNATURE_UNSIGNED:
      return "The update server's manifest is not signed.";
    case MANIFEST_SIGNATURE_BAD_LINE:
      return "The update server's manifest has a malformed signature line.";
    case MANIFEST_SIGNATURE_UNKNOWN_KEY:
      return "The update server's manifest is signed by a key this launcher does not trust.";
    case MANIFEST_SIGNATURE_BAD_SIGNATURE:
      return "The update server's manifest was altered after it was signed.";
    case MANIFEST_SIGNATURE_EXPIRED:
      // The expired case takes its wording from manifest_expiry.
      return manifest_expiry_sentence(manifest_expiry_cause::kNotPublishedInTime);
    case MANIFEST_SIGNATURE_ROLLED_BACK:
      return "The update server's manifest is older than one this launcher accepted before.";
    case MANIFEST_SIGNATURE_OLD_FORMAT:
      return "The update server's manifest is signed in an old format that this launcher no longer takes.";
    case MANIFEST_SIGNATURE_OTHER_MANIFEST:
      return "The update server's manifest is signed for another manifest than the one asked for.";
  }
  return "The update server's manifest was refused.";
}

manifest_signature_verifier::manifest_signature_verifier()
    : keys_(),
      key_count_(0),
      expect_(),
      manifest_name_(),
      after_first_line_(false),
      phase_(kIdle),
      result_(MANIFEST_SIGNATURE_UNSIGNED),
      line_(),
      line_length_(0),
      fields_(),
      digest_(nullptr) {}

manifest_signature_verifier::~manifest_signature_verifier() { EVP_MD_CTX_free(digest_); }

int manifest_signature_verifier::start(const manifest_public_key* keys, int count,
                                       const manifest_signature_expectation& expect) {
  // State is reset before the arguments are checked, so a refused start leaves the verifier not
  // started, and with key_count_ 0 restart refuses too.
  phase_ = kIdle;
  result_ = MANIFEST_SIGNATURE_UNSIGNED;
  key_count_ = 0;
  if (count < 1 || count > kManifestTrustedKeysMost || !expect.manifest_name ||
      strlen(expect.manifest_name) > kManifestSignedNameMost) {
    return 0;
  }
  memcpy(keys_, keys, sizeof(keys_[0]) * static_cast<size_t>(count));
  key_count_ = count;
  expect_ = expect;
  // The name is copied into manifest_name_ and expect_ points at the copy, so the caller's string
  // need not outlive the call; its length was checked against the buffer above.
  strcpy(manifest_name_, expect.manifest_name);
  expect_.manifest_name = manifest_name_;
  return begin();
}

int manifest_signature_verifier::restart() {
  phase_ = kIdle;
  result_ = MANIFEST_SIGNATURE_UNSIGNED;
  return key_count_ > 0 && begin();
}

int manifest_signature_verifier::begin() {
  if (digest_ == nullptr) digest_ = EVP_MD_CTX_new();
  if (digest_ == nullptr || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1) return 0;
  line_length_ = 0;
  after_first_line_ = false;
  phase_ = kFirstLine;
  return 1;
}

int manifest_signature_verifier::feed(const char* bytes, size_t count) {
  size_t at = 0;
  while (phase_ == kFirstLine && at < count) {
    const char c = bytes[at++];
    if (c == '\n') {
      judge_line();
      // After a version 1 line, judge_line stays in kFirstLine with line_length_ reset, so the
      // version 2 line that follows is gathered from the same block.
      if (phase_ == kFirstLine) continue;
      break;
    }
    line_[line_length_++] = c;
    // At one character past kManifestSignatureLineMost the line is judged without waiting for its
    // line feed; the parser refuses a line that long, so line_ never takes more than its
    // kManifestSignatureLineMost + 1 bytes.
    if (line_length_ > kManifestSignatureLineMost) judge_line();
  }
  if (phase_ == kContent && at < count && EVP_DigestUpdate(digest_, bytes + at, count - at) != 1) {
    return refuse(MANIFEST_SIGNATURE_BAD_SIGNATURE);
  }
  return phase_ == kFirstLine || phase_ == kContent;
}

manifest_signature_result manifest_signature_verifier::finish() {
  // A text that ends in its signature line, without the line feed.
  if (phase_ == kFirstLine && judge_line()) {
    refuse(phase_ == kFirstLine ? MANIFEST_SIGNATURE_OLD_FORMAT : MANIFEST_SIGNATURE_BAD_LINE);
  }
  if (phase_ != kContent) return result_;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Buffer hex;
  // If the final step fails, hex stays empty and never equals the 64 signed digits, so the result
  // is BAD_SIGNATURE.
  if (EVP_DigestFinal_ex(digest_, value, &length) == 1) manifest_append_hex(&hex, value, static_cast<int>(length));
  refuse(strcmp(hex.text, fields_.sha256) == 0 ? MANIFEST_SIGNATURE_OK : MANIFEST_SIGNATURE_BAD_SIGNATURE);
  return result_;
}

int manifest_signature_verifier::judge_line() {
  const bool first = !after_first_line_;
  after_first_line_ = true;
  switch (manifest_signature_line_parse(line_, line_length_, &fields_)) {
    case MANIFEST_SIGNATURE_LINE_OK:
      break;
    case MANIFEST_SIGNATURE_LINE_ABSENT:
      return refuse(first ? MANIFEST_SIGNATURE_UNSIGNED : MANIFEST_SIGNATURE_OLD_FORMAT);
    case MANIFEST_SIGNATURE_LINE_MALFORMED:
      return refuse(MANIFEST_SIGNATURE_BAD_LINE);
  }
  if (fields_.version == 1) {
    if (!first) return refuse(MANIFEST_SIGNATURE_BAD_LINE);
    line_length_ = 0;  // the version 2 line follows
    return 1;
  }
  Buffer statement;
  manifest_signature_statement(fields_, &statement);
  manifest_signature_result result = MANIFEST_SIGNATURE_UNKNOWN_KEY;
  // Keys are tried in order until one with the line's id verifies. If no id matches, the result is
  // UNKNOWN_KEY; if only failing keys share the id, it is BAD_SIGNATURE.
  for (int i = 0; i < key_count_ && result != MANIFEST_SIGNATURE_OK; ++i) {
    if (strcmp(keys_[i].id, fields_.key_id) != 0) continue;
    const bool valid =
        manifest_ed25519_verify(keys_[i], statement.text, static_cast<size_t>(statement.length), fields_.signature);
    result = valid ? MANIFEST_SIGNATURE_OK : MANIFEST_SIGNATURE_BAD_SIGNATURE;
  }
  // The signature is checked before the name, expiry and serial, so the fields behind
  // OTHER_MANIFEST, EXPIRED and ROLLED_BACK are the signer's own.
  if (result != MANIFEST_SIGNATURE_OK) return refuse(result);
  if (strcmp(fields_.manifest, expect_.manifest_name) != 0) return refuse(MANIFEST_SIGNATURE_OTHER_MANIFEST);
  // expires is the first stale second: with now 1000, expires 1000 is refused and 1001 passes.
  if (fields_.expires <= expect_.now) return refuse(MANIFEST_SIGNATURE_EXPIRED);
  if (fields_.serial < expect_.highest_serial || fields_.signed_at <= expect_.signed_after) {
    return refuse(MANIFEST_SIGNATURE_ROLLED_BACK);
  }
  phase_ = kContent;
  return 1;
}

int manifest_signature_verifier::refuse(manifest_signature_result result) {
  phase_ = kDecided;
  result_ = result;
  return 0;
}
