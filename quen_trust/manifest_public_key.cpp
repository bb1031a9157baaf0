/*
 * Converts Ed25519 public keys between their raw 32 bytes, their "ed25519:" text and their key id.
 * Parsing and building from raw both end in manifest_public_key_from_raw, which stores the raw
 * bytes and derives the id from their SHA-256 digest.
 */
#include "quen_trust/manifest_public_key.h"

#include <openssl/evp.h>
#include <string.h>

#include "quen_core/quen_base64.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const char kKeyPrefix[] = "ed25519:";

}  // namespace

int manifest_public_key_from_raw(const unsigned char* raw, manifest_public_key* key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest is computed before anything is stored, so a failure leaves *key untouched.
  if (EVP_Digest(raw, manifest_public_key::kRawBytes, digest, &length, EVP_sha256(), nullptr) != 1) return 0;
  memcpy(key->raw, raw, manifest_public_key::kRawBytes);
  Buffer hex;
  // kIdDigits / 2 = 8 digest bytes give the 16 hex digits of the id; the copy takes one byte more
  // as its terminator.
  manifest_append_hex(&hex, digest, manifest_public_key::kIdDigits / 2);
  memcpy(key->id, hex.text, manifest_public_key::kIdDigits + 1);
  return 1;
}

int manifest_public_key_parse(const char* text, manifest_public_key* key) {
  const size_t prefix_length = sizeof(kKeyPrefix) - 1;
  if (text == nullptr || strncmp(text, kKeyPrefix, prefix_length) != 0) return 0;
  unsigned char raw[manifest_public_key::kRawBytes];
  // The base64 runs from just after the prefix to the end of the string.
  const char* encoded = text + prefix_length;
  if (!manifest_decode_base64(encoded, strlen(encoded), raw, manifest_public_key::kRawBytes)) return 0;
  return manifest_public_key_from_raw(raw, key);
}

void manifest_public_key_format(const manifest_public_key& key, Buffer* out) {
  out->append(kKeyPrefix);
  base64_encode(out, key.raw, manifest_public_key::kRawBytes);
}
