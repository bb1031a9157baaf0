// The public keys that manifests are signed for, as one line of text.
//
// A key's text is "ed25519:" followed by the canonical base64 of its 32 raw
// bytes (44 characters), for example in a build setting. Its key id, which
// a signature line names, is the first 8 bytes of the SHA-256 digest of the
// raw key as 16 lower-case hexadecimal digits.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef QUEN_TRUST_MANIFEST_PUBLIC_KEY_H
#define QUEN_TRUST_MANIFEST_PUBLIC_KEY_H

#include "quen_core/quen_string.h"

struct manifest_public_key {
  static constexpr int kRawBytes = 32;
  static constexpr int kIdDigits = 16;

  unsigned char raw[kRawBytes];
  char id[kIdDigits + 1];  // the key id, NUL-terminated
};

// Fills *key (raw bytes and id) from raw. Returns 1, or 0 when the digest
// cannot be computed.
int manifest_public_key_from_raw(const unsigned char* raw, manifest_public_key* key);

// Parses the key text (without a line end; nothing may follow the key).
// Returns 1 with *key filled; 0 for any other text (null included), with
// *key unspecified.
int manifest_public_key_parse(const char* text, manifest_public_key* key);

// Appends the key's text to out.
void manifest_public_key_format(const manifest_public_key& key, Buffer* out);

#endif  // QUEN_TRUST_MANIFEST_PUBLIC_KEY_H
