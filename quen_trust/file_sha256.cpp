#include "quen_trust/file_sha256.h"

#include <errno.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace {

// Bytes read per call: large enough that the calls cost nothing beside the
// digest of a client of some hundred megabytes.
const size_t kBlockSize = 1 << 20;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct BlockFree {
  void operator()(unsigned char* block) const { free(block); }
};

}  // namespace

int is_sha256_hash_text(const char* text) {
  if (!text) return 0;
  for (int i = 0; i < 2 * file_sha256_bytes; ++i) {
    if (hex_value(text[i]) < 0) return 0;
  }
  return text[2 * file_sha256_bytes] == '\0';
}

bool sha256_matches_hash_text(const unsigned char* digest, const char* hash_text) {
  if (!is_sha256_hash_text(hash_text)) return false;
  for (int i = 0; i < file_sha256_bytes; ++i) {
    if (hex_value(hash_text[2 * i]) * 16 + hex_value(hash_text[2 * i + 1]) != digest[i]) return false;
  }
  return true;
}

file_sha256_result file_sha256_of_descriptor(int fd, unsigned char* digest) {
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  std::unique_ptr<unsigned char, BlockFree> block(static_cast<unsigned char*>(malloc(kBlockSize)));
  if (!context || !block || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return file_sha256_result::digest_failed;
  }
  for (off_t offset = 0;;) {
    ssize_t got = pread(fd, block.get(), kBlockSize, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return file_sha256_result::read_failed;
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), block.get(), static_cast<size_t>(got)) != 1) {
      return file_sha256_result::digest_failed;
    }
    offset += got;
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != file_sha256_bytes) {
    return file_sha256_result::digest_failed;
  }
  return file_sha256_result::ok;
}
