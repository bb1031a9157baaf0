// The file a download is written into, with checks on what arrives.
//
// The file updater downloads every file into a temporary file of its own
// before it puts it in place, and a downloaded executable is run later.
// The sink creates that file (private to the user until it is installed),
// writes the body into it through the descriptor it created, refuses it once it grows past the size
// the manifest declared (a server must not fill the disk), computes its
// SHA-256 digest as the bytes go by, and makes the file durable (flush and
// fsync) before the caller renames it over the old version.
//
// Which hash texts are SHA-256 digests is said in quen_trust/file_sha256.h.
//
// Thread safety: none; a sink belongs to the thread of the download.

#ifndef QUEN_UPDATER_QUEN_DOWNLOAD_SINK_H
#define QUEN_UPDATER_QUEN_DOWNLOAD_SINK_H

#include <openssl/evp.h>
#include <stdio.h>

#include "quen_core/quen_string.h"
#include "quen_trust/file_sha256.h"

class quen_download_sink {
 public:
  // Closed, nothing received.
  quen_download_sink();
  // Closes a file still open (its contents are then not synced).
  ~quen_download_sink();
  quen_download_sink(const quen_download_sink&) = delete;
  quen_download_sink& operator=(const quen_download_sink&) = delete;

  // Creates a new file of a unique name beside prefix (prefix + "." + a
  // random ending, quen_unique_file.h: never a file or link that was there
  // before), mode 0600, and starts a fresh count and digest; a file still
  // open is closed first (and kept). most_bytes is the largest body
  // accepted; negative for no limit. Returns 1, or 0 when the file cannot
  // be created or the digest cannot be started (no file is left then).
  int open(const char* prefix, long long most_bytes);

  // Takes over fd, a file of path opened for reading and writing that
  // holds the first bytes of a body (the caller's checks done), as the
  // sink's file: its bytes go into the count and the digest and later
  // writes append. A file still open is closed first (and kept). Returns
  // 1; 0 when the file cannot be read, holds more than most_bytes (when
  // not negative) or the digest cannot be started: fd is then closed and
  // the file left where it is, and the sink holds no file.
  int adopt(int fd, const char* path, long long most_bytes);

  // The open file has been renamed to path by the owner (same file
  // system): later calls name it by path.
  void moved_to(const char* path);

  // Closes the file if it is open and lets it go without removing it (its
  // owner now is whoever moved it); the path is then empty.
  void release();

  // Empties the open file and starts the count and the digest afresh, for
  // a body that starts over. Returns 1; 0 when no file is open or it
  // cannot be emptied.
  int restart();

  // The path of the file the last open or adopt took; empty before.
  const char* path() const { return path_.text; }

  // Closes the file if it is open and removes it (without following a
  // link); the path is then empty.
  void discard();

  // Appends count bytes to the file and the digest. Returns 1; 0 without
  // writing anything when the bytes would take the body past most_bytes
  // (over_limit is set) or when no file is open; 0 when the write fails.
  int write(const char* bytes, int count);

  // Flushes and fsyncs the file, closes it and ends the digest. Returns 1
  // when every byte is on disk; 0 when no file is open or the flush, sync
  // or close fails.
  int finish();

  // After a successful finish: 1 when the digest of the bytes written
  // equals sha256_hex (see is_sha256_hash_text), else 0.
  int matches_sha256(const char* sha256_hex) const;

  long long received;  // bytes the file holds since open, adopt or restart
  int over_limit;      // 1 once a write was refused for the limit

 private:
  Buffer path_;
  FILE* file;
  EVP_MD_CTX* digest;
  long long most_bytes;
  unsigned char value[file_sha256_bytes];  // the digest, once finish has run
  int finished;

  // Closes a file still open and resets the count, limit and digest for a
  // new file: 1, or 0 when the digest cannot be started.
  int begin(long long limit);
  // Resets the count and starts the digest: 1, or 0 when it cannot start.
  int start_count();
  // Reads the whole of the open descriptor fd into the count and digest
  // and leaves it at its end: 1, or 0 on a read failure.
  int take_existing_bytes(int fd);
};

#endif  // QUEN_UPDATER_QUEN_DOWNLOAD_SINK_H
