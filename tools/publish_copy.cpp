/*
 * Copies one source file into the output directory in a single pass, feeding each chunk both to a
 * SHA-256 digest and to a publish_output_file, so that the digest and size describe exactly the
 * bytes written. publish_copy_file opens and checks the source, starts the digest and the output
 * file, lets copy_and_digest stream the bytes, and finishes the digest before commit moves the
 * copy into place. Any failure skips commit, so the uncommitted temporary file is removed when the
 * output object is destroyed.
 */
#include "tools/publish_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "quen_core/quen_hex.h"
#include "tools/publish_output_file.h"
#include "tools/publish_report.h"

namespace {

std::string hex_of(const unsigned char* bytes, unsigned int length) {
  // Two hexadecimal digits per byte plus one spare byte, which pop_back drops: a 32-byte SHA-256
  // value gives 65 characters, then 64.
  std::string hex(2 * static_cast<size_t>(length) + 1, '\0');
  quen_hex_encode(bytes, length, &hex[0]);
  hex.pop_back();
  return hex;
}

// Streams the open source file into out and the digest. Returns the number
// of bytes copied, or -1 after reporting.
long long copy_and_digest(int source, const std::string& source_path, publish_output_file* out,
                          EVP_MD_CTX* digest) {
  char chunk[65536];
  long long total = 0;
  for (;;) {
    ssize_t got = read(source, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      publish_report_errno("cannot read '%s'", source_path.c_str());
      return -1;
    }
    if (got == 0) return total;
    total += got;
    // The limit keeps the count within the int that publish_copy_file hands back through *size;
    // the source was checked as a regular file but can still grow while it is read.
    if (total > INT_MAX) {
      publish_report("'%s' grew beyond 2147483647 bytes while it was copied", source_path.c_str());
      return -1;
    }
    if (EVP_DigestUpdate(digest, chunk, static_cast<size_t>(got)) != 1) {
      publish_report("cannot compute the SHA-256 digest of '%s'", source_path.c_str());
      return -1;
    }
    if (!out->write(chunk, static_cast<size_t>(got))) return -1;
  }
}

}  // namespace

int publish_copy_file(const std::string& source_path, const std::string& directory, const std::string& name,
                      std::string* sha256_hex, int* size) {
  // O_NOFOLLOW refuses a symbolic link at source_path, and the fstat below checks the opened file
  // itself rather than whatever the name points to later.
  int source = open(source_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) {
    publish_report_errno("cannot open '%s'", source_path.c_str());
    return 0;
  }
  struct stat info;
  if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
    publish_report("'%s' is no longer a regular file", source_path.c_str());
    close(source);
    return 0;
  }
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  publish_output_file out;
  int ok = digest != nullptr && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1;
  if (!ok) publish_report("cannot start a SHA-256 digest");
  ok = ok && out.open(directory, name);
  // When the digest or the output file could not be started, no copying happens and copied stays
  // -1, so every later step falls through to failure.
  long long copied = ok ? copy_and_digest(source, source_path, &out, digest) : -1;
  close(source);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int value_length = 0;
  ok = copied >= 0;
  if (ok && EVP_DigestFinal_ex(digest, value, &value_length) != 1) {
    publish_report("cannot finish the SHA-256 digest of '%s'", source_path.c_str());
    ok = 0;
  }
  // Commit only once the digest is final, so a copy whose digest failed is never moved into place.
  ok = ok && out.commit();
  EVP_MD_CTX_free(digest);
  if (!ok) return 0;
  *sha256_hex = hex_of(value, value_length);
  *size = static_cast<int>(copied);
  return 1;
}
