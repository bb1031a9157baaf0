// Applying a patch while it downloads.
//
// A patch (quen_manifest/update_patch_line.h) is one zstd frame that,
// decoded with the bytes of an installed client as its prefix, gives the
// bytes of a newer client. The applier takes the patch in blocks as they
// arrive and hands the bytes of the result to an output function as they
// are decoded, typically quen_download_sink::write on the download's
// temporary file, whose digest the caller then checks against the new
// entry's SHA-256 before anything is installed: the applier vouches for
// nothing but the frame's own consistency.
//
// Order of work: the frame header is read first (it arrives within the
// first 18 bytes); a frame that is not a zstd frame, whose window is larger
// than the limit, or that announces another size than the result's is
// refused there, before the old file is read and before any memory is
// taken. Only then is the old file read into memory and decoding begins.
//
// Memory while applying: the old file's size, plus the frame's window (at
// most the limit; update_patch_most_window_bytes, 512 MiB, by default; a
// frame that states its size and fits its window has a window of the
// result's size), plus about 300 KiB of decoder state and buffers. All of
// it is released by finish() or the destructor.
//
// Thread safety: none; an applier belongs to the thread of the download.

#ifndef QUEN_UPDATER_PATCH_APPLY_H
#define QUEN_UPDATER_PATCH_APPLY_H

#include <stddef.h>

#include "quen_manifest/update_protocol.h"

struct ZSTD_DCtx_s;

enum class patch_apply_result {
  ok,                   // so far every byte fitted; after finish(): the whole frame
  corrupt,              // not one zstd frame, damaged, made from other old bytes
                        // (its checksum fails), cut short, or followed by more bytes
  window_too_large,     // the frame's window exceeds the limit
  size_mismatch,        // the frame gives, or announces, another size than the result's
  old_file_unreadable,  // the old file could not be read whole
  old_file_changed,     // the old file's size is no longer the size it was checked at
  out_of_memory,        // memory for the old file or the decoder was refused
  output_failed,        // the output function refused bytes
};

// A short plain text for result ("the patch is damaged", ...), static.
const char* patch_apply_result_text(patch_apply_result result);

// Takes count (at least 1) bytes of the result; returns 1 to go on, 0 when
// they could not be taken.
typedef int (*patch_output_function)(void* user, const char* bytes, int count);

class patch_applier {
 public:
  // old_fd: the old file, open for reading; the applier reads it with
  // pread from its first byte to its end when the header has been
  // accepted, never moves its offset and never closes it; it must stay
  // open until finish() or destruction. old_size: the bytes the old file
  // had when it was checked (hashed: patch_base.h); a file whose size fstat
  // then gives otherwise is refused (old_file_changed). result_size: the bytes the result
  // must have (the new entry's size), or -1 for any. output and user: where
  // the result goes. window_most: the largest frame window taken, in bytes.
  patch_applier(int old_fd, long long old_size, long long result_size, patch_output_function output, void* user,
                long long window_most = update_patch_most_window_bytes);
  ~patch_applier();
  patch_applier(const patch_applier&) = delete;
  patch_applier& operator=(const patch_applier&) = delete;

  // Takes the next count bytes of the patch (count >= 0). Returns 1 to go
  // on; 0 once the patch has failed (result() says why), at this call or
  // an earlier one.
  int feed(const char* bytes, int count);

  // feed() in the shape of quen_http_download_data_callback: applier is a
  // patch_applier*.
  static int feed_callback(void* applier, const char* bytes, int count);

  // ok until the patch fails; then the first failure.
  patch_apply_result result() const { return result_; }

  // Ends the patch and releases the memory. ok when the bytes fed were
  // exactly one whole frame and its result had result_size bytes (when
  // given); otherwise the first failure, corrupt for a frame cut short.
  [[nodiscard]] patch_apply_result finish();

  // Bytes handed to the output function so far.
  long long written() const { return written_; }

 private:
  enum class State { header, body, done, failed };

  // Reads the header once it is whole, and starts decoding: 1 to go on.
  int take_header(const char* bytes, size_t count, size_t* used);
  // Checks what the header says: ok, or why the patch is refused.
  patch_apply_result check_header() const;
  // Reads the old file and sets up the decoder: ok or why not.
  patch_apply_result start_decoding();
  // Decodes count bytes at bytes: 1 to go on.
  int decode(const char* bytes, size_t count);
  // Hands count decoded bytes to the output: 1 to go on.
  int put_out(const char* bytes, size_t count);
  // Records the first failure and releases the memory; returns 0.
  int fail(patch_apply_result why);
  void release();

  int old_fd_;
  long long old_size_checked_;
  long long result_size_;
  patch_output_function output_;
  void* user_;
  long long window_most_;
  State state_ = State::header;
  patch_apply_result result_ = patch_apply_result::ok;
  unsigned char header_[18];  // the frame header as it arrives
  size_t header_length_ = 0;
  char* old_bytes_ = nullptr;  // malloc'd
  size_t old_size_ = 0;
  char* out_ = nullptr;  // malloc'd, out_size_ bytes
  size_t out_size_ = 0;
  ZSTD_DCtx_s* decoder_ = nullptr;
  long long written_ = 0;
};

#endif  // QUEN_UPDATER_PATCH_APPLY_H
