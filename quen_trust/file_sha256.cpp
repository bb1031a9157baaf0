/*
 * Computes SHA-256 digests of open files through OpenSSL's EVP interface and compares them with
 * 64-digit hash text. file_sha256_of_descriptor drives one file_sha256_reader to its end: the
 * reader reads positioned 1 MiB blocks into one heap buffer, feeds each to the digest, and keeps
 * the first failure, which every later step and finish return. The hash text checks share
 * hex_value.
 */
#include "quen_trust/file_sha256.h"

#include <errno.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Bytes read per call: large enough that the calls cost nothing beside the
// digest of a client of some hundred megabytes.
const size_t kBlockSize = 1 << 20;

int hex_value(char c) {
  // Only lower-case letters count as digits; "A3" gives -1 for 'A', so hash text with upper case
  // is refused.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int is_sha256_hash_text(const char* text) {
  if (!text) return 0;
  // Hits the terminator of a shorter string as a non-digit, so the loop never reads past its end.
  for (int i = 0; i < 2 * file_sha256_bytes; ++i) {
    if (hex_value(text[i]) < 0) return 0;
  }
  return text[2 * file_sha256_bytes] == '\0';
}

bool sha256_matches_hash_text(const unsigned char* digest, const char* hash_text) {
  if (!is_sha256_hash_text(hash_text)) return false;
  for (int i = 0; i < file_sha256_bytes; ++i) {
    // Both digits are known valid here, so each pair makes a byte from 0 to 255: "a3" gives 10 *
    // 16 + 3 = 163.
    if (hex_value(hash_text[2 * i]) * 16 + hex_value(hash_text[2 * i + 1]) != digest[i]) return false;
  }
  return true;
}

file_sha256_result file_sha256_of_descriptor(int fd, unsigned char* digest) {
  file_sha256_reader reader(fd);
  while (reader.step()) {
  }
  return reader.finish(digest);
}

file_sha256_reader::file_sha256_reader(int fd)
    : fd_(fd),
      offset_(0),
      at_end_(false),
      failure_(file_sha256_result::ok),
      context_(EVP_MD_CTX_new()),
      block_(static_cast<unsigned char*>(malloc(kBlockSize))) {
  // A failed allocation or init is kept in failure_ rather than reported here; step then returns
  // false at once and finish returns digest_failed.
  if (!context_ || !block_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    failure_ = file_sha256_result::digest_failed;
  }
}

file_sha256_reader::~file_sha256_reader() {
  EVP_MD_CTX_free(context_);
  free(block_);
}

bool file_sha256_reader::step() {
  if (failure_ != file_sha256_result::ok || at_end_) return false;
  ssize_t got;
  do {
    got = pread(fd_, block_, kBlockSize, static_cast<off_t>(offset_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    failure_ = file_sha256_result::read_failed;
    return false;
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  if (EVP_DigestUpdate(context_, block_, static_cast<size_t>(got)) != 1) {
    failure_ = file_sha256_result::digest_failed;
    return false;
  }
  // The offset advances only by what was actually read, so a short read is followed by a read at
  // the right place.
  offset_ += got;
  return true;
}

file_sha256_result file_sha256_reader::finish(unsigned char* digest) {
  if (failure_ != file_sha256_result::ok) return failure_;
  if (!at_end_) return file_sha256_result::read_failed;  // not read to its end
  unsigned int length = 0;
  // A digest length other than 32 bytes also counts as a failure.
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1 || length != file_sha256_bytes) {
    failure_ = file_sha256_result::digest_failed;
  }
  return failure_;
}
