// Signing a manifest: the signature lines that go in front of its content
// (see manifest_signature_line.h for their format).
//
// The publishing tool writes the returned lines first and the content
// right after them, unchanged; the lines name the key by its id, so the
// launchers that trust the key's public half accept the result: the
// current ones by the version 2 line, those of the previous release by the
// version 1 line in front of it. The version 1 line names no manifest, so
// it goes only in front of the one manifest those launchers ask for: any
// other manifest carrying one could be served in its place.
//
// Thread safety: no state; key is used by one thread at a time.

#ifndef QUEN_TRUST_MANIFEST_SIGNER_H
#define QUEN_TRUST_MANIFEST_SIGNER_H

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_string.h"

// What a signature states besides the content's digest.
struct manifest_signing_terms {
  const char* manifest_name;  // below the server's root path (manifest_signature_line.h)
  int64_t serial;             // 1..2^63-1
  int64_t signed_at;          // Unix seconds, 0..2^63-1
  int64_t expires;            // Unix seconds, 0..2^63-1
};

// Appends the version 2 signature line (with its line feed) for content
// whose SHA-256 digest (32 bytes) is sha256, signed with the Ed25519
// private key, to line. Returns 1; 0 with line unchanged when a term is
// out of range or a name the line cannot carry, key is not an Ed25519
// private key, or signing fails.
int manifest_sign_digest(EVP_PKEY* key, const manifest_signing_terms& terms, const unsigned char* sha256,
                         Buffer* line);

// Which signature lines a manifest gets.
enum class manifest_signature_lines {
  current,                // the version 2 line alone
  with_previous_release,  // a version 1 line for launchers of the previous release, then version 2
};

// Appends the signature lines of the length bytes of content to lines:
// the version 2 line, preceded, with with_previous_release, by the
// version 1 line, whose digest covers the version 2 line and the content.
// Returns 1; 0 with lines unchanged as manifest_sign_digest.
int manifest_sign(EVP_PKEY* key, const manifest_signing_terms& terms, manifest_signature_lines which,
                  const char* content, size_t length, Buffer* lines);

#endif  // QUEN_TRUST_MANIFEST_SIGNER_H
