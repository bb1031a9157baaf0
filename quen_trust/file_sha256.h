// SHA-256 digests of files and their comparison with a manifest's hash
// text.
//
// A manifest's hash text that is exactly 64 lower-case hexadecimal digits
// is the SHA-256 digest of the file; any other hash text is an opaque
// version token that says nothing about the contents. The download sink
// compares what arrived with it, and the boot compares the file it is about
// to execute, read through the very descriptor it executes.
//
// Thread safety: no shared state; any thread may call.

#ifndef QUEN_TRUST_FILE_SHA256_H
#define QUEN_TRUST_FILE_SHA256_H

struct evp_md_ctx_st;

// Bytes of a SHA-256 digest.
const int file_sha256_bytes = 32;

// 1 when text is exactly 64 lower-case hexadecimal digits (a SHA-256
// digest), else 0 (also for null).
int is_sha256_hash_text(const char* text);

// True when digest (file_sha256_bytes bytes) is the one hash_text spells;
// false when it differs or hash_text is no SHA-256 digest (see above).
[[nodiscard]] bool sha256_matches_hash_text(const unsigned char* digest, const char* hash_text);

enum class file_sha256_result {
  ok,
  read_failed,    // a read of the descriptor failed
  digest_failed,  // the digest could not be computed
};

// Reads every byte of the open file fd from its first one to its end
// (positioned reads: fd's offset is left where it was) and stores their
// SHA-256 digest in digest (file_sha256_bytes bytes). On failure digest is
// left undefined. fd stays the caller's.
[[nodiscard]] file_sha256_result file_sha256_of_descriptor(int fd, unsigned char* digest);

// The same digest one block (1 MiB) at a time, for a caller that may stop
// between blocks: step() until it returns false, then finish().
class file_sha256_reader {
 public:
  // Reads fd (not owned; it must stay open while the reader is used) from
  // its first byte.
  explicit file_sha256_reader(int fd);
  ~file_sha256_reader();
  file_sha256_reader(const file_sha256_reader&) = delete;
  file_sha256_reader& operator=(const file_sha256_reader&) = delete;

  // Reads and digests the next block. Returns true while bytes may remain
  // (call again); false once the file has been read to its end or a read
  // or the digest failed.
  bool step();

  // Once, after step() returned false: ok with the digest stored in
  // digest (file_sha256_bytes bytes), or why there is none (digest
  // undefined).
  [[nodiscard]] file_sha256_result finish(unsigned char* digest);

 private:
  int fd_;
  long long offset_;            // of the next block
  bool at_end_;                 // the last read found the end
  file_sha256_result failure_;  // ok while nothing failed
  evp_md_ctx_st* context_;      // the digest's state (OpenSSL's EVP_MD_CTX)
  unsigned char* block_;
};

#endif  // QUEN_TRUST_FILE_SHA256_H
