/*
 * Wraps OpenSSL's one-shot EVP sign and verify calls for Ed25519, which hashes inside the
 * algorithm, so every digest argument stays null. Keys move between OpenSSL's EVP_PKEY and the raw
 * bytes of manifest_public_key, whose id is derived there.
 */
#include "quen_trust/manifest_ed25519.h"

namespace {

const unsigned char* as_bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

EVP_PKEY* manifest_ed25519_generate() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }

int manifest_ed25519_public_key(EVP_PKEY* key, manifest_public_key* out) {
  // A null key or one of another type gives 0 before any bytes are read.
  if (key == nullptr || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) return 0;
  unsigned char raw[manifest_public_key::kRawBytes];
  size_t length = sizeof(raw);
  // The raw key must fill the buffer exactly; any other length is refused.
  if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof(raw)) return 0;
  return manifest_public_key_from_raw(raw, out);
}

int manifest_ed25519_sign(EVP_PKEY* key, const char* message, size_t length, unsigned char* signature) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  size_t signature_length = kManifestEd25519SignatureBytes;
  // Each step runs only if the one before succeeded, and a signature of any length but 64 bytes
  // counts as failure; the context is freed on every path.
  int ok = context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
           EVP_DigestSign(context, signature, &signature_length, as_bytes(message), length) == 1 &&
           signature_length == static_cast<size_t>(kManifestEd25519SignatureBytes);
  EVP_MD_CTX_free(context);
  return ok;
}

int manifest_ed25519_verify(const manifest_public_key& key, const char* message, size_t length,
                            const unsigned char* signature) {
  // The public key is rebuilt from its raw bytes on every call and freed with the context whatever
  // the outcome.
  EVP_PKEY* public_key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.raw, manifest_public_key::kRawBytes);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  int ok = public_key != nullptr && context != nullptr &&
           EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, public_key) == 1 &&
           EVP_DigestVerify(context, signature, kManifestEd25519SignatureBytes, as_bytes(message), length) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(public_key);
  return ok;
}
