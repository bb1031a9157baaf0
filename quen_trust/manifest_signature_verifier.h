// Checking a signed manifest as its text streams in.
//
// The verifier is fed the manifest's (inflated) text in blocks of any size,
// in order. It keeps the signature line, at most kManifestSignatureLineMost
// characters, and decides on it as soon as its line feed arrives: it must
// be a version 2 signature line (manifest_signature_line.h), first or
// right after a version 1 line (which the verifier skips: the version 2
// line signs everything after itself), naming one of the trusted keys,
// whose signature of the statement that key must verify, for the manifest
// name expected, that has not expired, whose serial is not below the
// highest one accepted before and, when asked, signed after a given time.
// Every byte after that line feed goes into a running SHA-256 digest,
// which finish compares with the signed one. Memory stays the same
// whatever the size of the manifest: the text is never held.
//
// Use by a fetch: start the verifier before the first block, pass each
// block to feed before using it (feed returns 0 once the manifest is
// refused, so the fetch can stop early), and call finish at the end of the
// text. Use the manifest's entries only when finish returns
// MANIFEST_SIGNATURE_OK; then store signature().serial as the new highest
// serial (atomically) when it is above the stored one, so that an older
// manifest served later is refused with MANIFEST_SIGNATURE_ROLLED_BACK. A
// manifest with the same serial as the stored one is accepted again.
//
// Thread safety: none; a verifier belongs to one thread at a time.

#ifndef QUEN_TRUST_MANIFEST_SIGNATURE_VERIFIER_H
#define QUEN_TRUST_MANIFEST_SIGNATURE_VERIFIER_H

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include "quen_trust/manifest_public_key.h"
#include "quen_trust/manifest_signature_line.h"

enum manifest_signature_result {
  MANIFEST_SIGNATURE_OK,             // signed by a trusted key, unchanged, current
  MANIFEST_SIGNATURE_UNSIGNED,       // the first line is no signature line
  MANIFEST_SIGNATURE_BAD_LINE,       // a malformed signature line
  MANIFEST_SIGNATURE_UNKNOWN_KEY,    // signed by a key not trusted
  MANIFEST_SIGNATURE_BAD_SIGNATURE,  // line or content altered after signing
  MANIFEST_SIGNATURE_EXPIRED,        // the signed expiry time has passed
  MANIFEST_SIGNATURE_ROLLED_BACK,    // serial below the highest accepted before, or signed too early
  MANIFEST_SIGNATURE_OLD_FORMAT,     // only a version 1 line: no manifest name nor signing time
  MANIFEST_SIGNATURE_OTHER_MANIFEST,  // signed for another manifest name
};

// What a manifest is checked against besides the keys.
struct manifest_signature_expectation {
  const char* manifest_name;  // the name it must be signed for (copied)
  int64_t now;                // current Unix time: the manifest must expire after it
  int64_t highest_serial;     // the highest serial accepted before (0 for none)
  int64_t signed_after;       // its signing time must lie after this one (-1: any)
};

// One plain sentence for the log and the status line (static text).
const char* manifest_signature_sentence(manifest_signature_result result);

// The most trusted keys a verifier takes.
const int kManifestTrustedKeysMost = 8;

class manifest_signature_verifier {
 public:
  // Not started: feed refuses and finish returns MANIFEST_SIGNATURE_UNSIGNED.
  manifest_signature_verifier();
  ~manifest_signature_verifier();
  manifest_signature_verifier(const manifest_signature_verifier&) = delete;
  manifest_signature_verifier& operator=(const manifest_signature_verifier&) = delete;

  // Starts checking a new manifest against copies of the count keys and of
  // expect. Returns 1; 0 when count is outside 1..kManifestTrustedKeysMost,
  // the manifest name is null or longer than kManifestSignedNameMost, or
  // the digest cannot be started (the verifier then stays not started).
  int start(const manifest_public_key* keys, int count, const manifest_signature_expectation& expect);

  // Starts checking the same manifest again from its first byte, with the
  // keys and expectation of the last start (the text is sent again).
  // Returns 1; 0 when it was never started or the digest cannot be started
  // (it then stays not started).
  int restart();

  // Takes the next count bytes of the text. Returns 1 while the manifest
  // may still be accepted; 0 once it is refused (finish then says why, and
  // further bytes are ignored).
  int feed(const char* bytes, size_t count);

  // Ends the text and returns the verdict; later calls return it again
  // until the next start. A text whose first line has no line feed is
  // UNSIGNED or BAD_LINE.
  manifest_signature_result finish();

  // The signature line's fields; meaningful once finish has returned
  // MANIFEST_SIGNATURE_OK, EXPIRED or ROLLED_BACK (whose signature the
  // verifier has checked, so the times and serial are the signer's).
  const manifest_signature_fields& signature() const { return fields_; }

 private:
  enum phase { kIdle, kFirstLine, kContent, kDecided };

  // Judges the line held in line_, sets phase_ and (when refused)
  // result_. Returns 1 when the content is to be digested or the next line
  // is the signature line.
  int judge_line();
  int refuse(manifest_signature_result result);
  // Begins the text anew with the keys, time and serial held: 1, or 0
  // when the digest cannot be started.
  int begin();

  manifest_public_key keys_[kManifestTrustedKeysMost];
  int key_count_;
  manifest_signature_expectation expect_;
  char manifest_name_[kManifestSignedNameMost + 1];
  bool after_first_line_;
  phase phase_;
  manifest_signature_result result_;
  char line_[kManifestSignatureLineMost + 1];
  size_t line_length_;
  manifest_signature_fields fields_;
  EVP_MD_CTX* digest_;
};

#endif  // QUEN_TRUST_MANIFEST_SIGNATURE_VERIFIER_H
