// The key files of the operators' signing tools: the private key as PEM
// (PKCS#8) and the public key as its one line of text.
//
// Both are written only to new files, created exclusively (never over an
// existing file, never through a symbolic link planted at the name); the
// private key file gets mode 0600 from its creation on. Messages are left
// to the callers, which can read errno after a failure.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef QUEN_TRUST_MANIFEST_KEY_FILES_H
#define QUEN_TRUST_MANIFEST_KEY_FILES_H

#include <openssl/evp.h>

#include "quen_trust/manifest_public_key.h"

// Writes key as a PEM private key to a new file at path with mode 0600.
// Returns 1; 0 when the file exists (errno EEXIST), cannot be created, or
// cannot be written in full (it is then removed).
int manifest_private_key_file_create(const char* path, EVP_PKEY* key);

// Writes the key's text and a line feed to a new file at path with mode
// 0644. Returns 1, or 0 as manifest_private_key_file_create.
int manifest_public_key_file_create(const char* path, const manifest_public_key& key);

// Reads the PEM private key at path. Returns an Ed25519 key owned by the
// caller (EVP_PKEY_free); null when the file cannot be read, holds no PEM
// private key, holds an encrypted one (no passphrase is asked for), or
// holds a key of another type.
EVP_PKEY* manifest_private_key_file_read(const char* path);

#endif  // QUEN_TRUST_MANIFEST_KEY_FILES_H
