/*
 * Writes a download into a file the sink owns, counting the bytes and hashing them with SHA-256 as
 * they go. open creates a new unique file and adopt takes over a partly written one, hashing what
 * it already holds; both go through begin, which resets the count, limit and digest. write refuses
 * bytes past the limit before writing any of them. restart empties the file, and finish makes it
 * durable and ends the digest that matches_sha256 compares. discard removes the file by its path,
 * while release and moved_to only change the path the sink answers for.
 */
#include "quen_updater/quen_download_sink.h"

#include <string.h>
#include <unistd.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_unique_file.h"
#include "quen_trust/file_sha256.h"

namespace {

// A download is the user's alone until it is installed.
const int kPrivateMode = 0600;

}  // namespace

// most_bytes -1 means no limit until begin sets one.
quen_download_sink::quen_download_sink()
    : received(0), over_limit(0), file(nullptr), digest(nullptr), most_bytes(-1), value(), finished(0) {}

// Neither syncs nor removes the file.
quen_download_sink::~quen_download_sink() {
  if (file) fclose(file);
  EVP_MD_CTX_free(digest);
}

int quen_download_sink::begin(long long limit) {
  // A file still open is closed but left on disk.
  if (file) fclose(file);
  file = nullptr;
  most_bytes = limit;
  return start_count();
}

int quen_download_sink::start_count() {
  received = 0;
  over_limit = 0;
  // finished returns to 0, so matches_sha256 says no until the next finish.
  finished = 0;
  // The digest context is made once and reinitialised for each new body.
  if (!digest) digest = EVP_MD_CTX_new();
  return digest && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1;
}

int quen_download_sink::open(const char* prefix, long long limit) {
  path_.clear();
  // When begin fails, no file is created.
  int fd = begin(limit) ? quen_unique_file_create(prefix, kPrivateMode, &path_) : -1;
  if (fd < 0) {
    discard();
    return 0;
  }
  file = fdopen(fd, "wb");
  if (file) return 1;
  // fdopen failed: the descriptor is closed here and discard removes the file just created.
  close(fd);
  discard();
  return 0;
}

int quen_download_sink::adopt(int fd, const char* path, long long limit) {
  path_.clear();
  // The limit is checked against the bytes already in the file, after they are hashed.
  const bool taken = begin(limit) && take_existing_bytes(fd) && (most_bytes < 0 || received <= most_bytes);
  file = taken ? fdopen(fd, "r+b") : nullptr;
  if (!file) {
    // path_ is still empty here, so the file stays where it is.
    close(fd);
    received = 0;
    return 0;
  }
  path_.append(path);
  return 1;
}

int quen_download_sink::take_existing_bytes(int fd) {
  // Reading from the start hashes every byte, and the reads leave the offset at the end so that
  // later writes append.
  if (lseek(fd, 0, SEEK_SET) != 0) return 0;
  char block[64 * 1024];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    if (EVP_DigestUpdate(digest, block, static_cast<size_t>(got)) != 1) return 0;
    received += got;
  }
  return got == 0;
}

int quen_download_sink::restart() {
  // The flush comes before the truncate, so buffered bytes cannot land in the file after it is
  // emptied.
  if (!file || fflush(file) != 0 || ftruncate(fileno(file), 0) != 0 || fseek(file, 0, SEEK_SET) != 0) return 0;
  return start_count();
}

void quen_download_sink::discard() {
  if (file) fclose(file);
  file = nullptr;
  if (path_.length > 0) unlink(path_.text);
  path_.clear();
}

void quen_download_sink::moved_to(const char* path) {
  path_.clear();
  path_.append(path);
}

void quen_download_sink::release() {
  if (file) fclose(file);
  file = nullptr;
  path_.clear();
}

int quen_download_sink::write(const char* bytes, int count) {
  if (!file) return 0;
  // Example: limit 1000, received 990, count 20 is refused, and nothing of it is written.
  if (most_bytes >= 0 && received + count > most_bytes) {
    over_limit = 1;
    return 0;
  }
  if (fwrite(bytes, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count)) return 0;
  received += count;
  return EVP_DigestUpdate(digest, bytes, static_cast<size_t>(count)) == 1;
}

int quen_download_sink::finish() {
  if (!file) return 0;
  // fclose runs even when the flush or sync failed, so the file is closed either way.
  int ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
  ok = fclose(file) == 0 && ok;
  file = nullptr;
  unsigned int length = 0;
  finished = ok && EVP_DigestFinal_ex(digest, value, &length) == 1 && length == file_sha256_bytes;
  return finished;
}

int quen_download_sink::matches_sha256(const char* sha256_hex) const {
  return finished && sha256_matches_hash_text(value, sha256_hex);
}
