// Ed25519 keys, signatures and their checks for signed manifests, through
// OpenSSL's EVP interface. Messages are short statements (see
// manifest_signature_line.h), signed and checked in one piece.
//
// Thread safety: no shared state; an EVP_PKEY may be used by one thread at a
// time.

#ifndef QUEN_TRUST_MANIFEST_ED25519_H
#define QUEN_TRUST_MANIFEST_ED25519_H

#include <openssl/evp.h>
#include <stddef.h>

#include "quen_trust/manifest_public_key.h"

// The length of a signature in bytes.
const int kManifestEd25519SignatureBytes = 64;

// A new random private key, owned by the caller (EVP_PKEY_free), or null
// when OpenSSL cannot make one.
EVP_PKEY* manifest_ed25519_generate();

// Fills *out with the public half of key. Returns 1; 0 when key is not an
// Ed25519 key or its raw bytes cannot be read.
int manifest_ed25519_public_key(EVP_PKEY* key, manifest_public_key* out);

// Signs the length bytes of message with the private key into signature
// (kManifestEd25519SignatureBytes bytes). Returns 1, or 0 on failure.
int manifest_ed25519_sign(EVP_PKEY* key, const char* message, size_t length, unsigned char* signature);

// 1 when signature (kManifestEd25519SignatureBytes bytes) is a valid
// signature of the length bytes of message by key; 0 otherwise, failures
// of OpenSSL included.
int manifest_ed25519_verify(const manifest_public_key& key, const char* message, size_t length,
                            const unsigned char* signature);

#endif  // QUEN_TRUST_MANIFEST_ED25519_H
