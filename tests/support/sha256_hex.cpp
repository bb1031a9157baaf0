/*
 * Hashes with OpenSSL's one-shot EVP_Digest and writes the digest through manifest_append_hex, the
 * manifest's own hex writer.
 */
#include "tests/support/sha256_hex.h"

#include <openssl/evp.h>

#include "quen_core/quen_string.h"
#include "quen_trust/manifest_text_codes.h"

namespace quen_test {

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Failure gives an empty string, not a test failure.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  Buffer hex;
  manifest_append_hex(&hex, digest, static_cast<int>(length));
  return hex.text;
}

}  // namespace quen_test
