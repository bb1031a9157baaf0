// Signing a manifest: the signature line that goes in front of its content
// (see manifest_signature_line.h for the format).
//
// The publishing tool writes the returned line first and the content right
// after it, unchanged; the line names the key by its id, so the launchers
// that trust the key's public half accept the result.
//
// Thread safety: no state; key is used by one thread at a time.

#ifndef QUEN_TRUST_MANIFEST_SIGNER_H
#define QUEN_TRUST_MANIFEST_SIGNER_H

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_string.h"

// Appends the signature line (with its line feed) for content whose
// SHA-256 digest (32 bytes) is sha256, signed with the Ed25519 private key,
// to line. serial must lie in 1..2^63-1 and expires (Unix seconds) in
// 0..2^63-1. Returns 1; 0 with line unchanged when a number is out of
// range, key is not an Ed25519 private key, or signing fails.
int manifest_sign_digest(EVP_PKEY* key, int64_t serial, int64_t expires, const unsigned char* sha256, Buffer* line);

// The same for the length bytes of content, digested here.
int manifest_sign(EVP_PKEY* key, int64_t serial, int64_t expires, const char* content, size_t length, Buffer* line);

#endif  // QUEN_TRUST_MANIFEST_SIGNER_H
