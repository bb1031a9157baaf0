/*
 * Applies a patch, which is one zstd frame decoded with an installed file's bytes as its prefix,
 * while the patch arrives in blocks. feed collects bytes into header_ until the frame header is
 * whole. check_header then refuses a wrong frame type, window or announced size before any memory
 * is taken. start_decoding rereads the old file's size, loads the file and sets it as the
 * decoder's prefix. decode streams the frame through one output buffer into put_out, which
 * enforces the result size and calls the output function. State runs header, body, done, or failed
 * from any of them; fail keeps the first reason and frees everything, and finish turns an
 * unfinished frame into corrupt.
 */
#include "quen_updater/patch_apply.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

namespace {

// header_ is sized to this, so even the longest frame header fits before it is parsed; the
// static_assert in the constructor holds the two together.
const size_t kHeaderMost = ZSTD_FRAMEHEADERSIZE_MAX;

// The smallest window log whose window holds bytes, within zstd's bounds.
int window_log_for(long long bytes) {
  // Climbs from zstd's smallest allowed log to the first whose power of two reaches bytes, capped
  // at the largest allowed. For 300000 bytes, 2^18 = 262144 is short and 2^19 = 524288 holds it,
  // so the result is 19 (given a lower bound of at most 19).
  ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
  int log = bounds.lowerBound;
  while (log < bounds.upperBound && (1LL << log) < bytes) ++log;
  return log;
}

// Why zstd refused, as the applier says it.
patch_apply_result result_of_error(size_t code) {
  // Only allocation failure and an over-large window get their own results; every other decoder
  // error, a failed checksum included, reads as corrupt.
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_memory_allocation:
      return patch_apply_result::out_of_memory;
    case ZSTD_error_frameParameter_windowTooLarge:
      return patch_apply_result::window_too_large;
    default:
      return patch_apply_result::corrupt;
  }
}

// Reads size bytes of fd from its first byte into bytes: true when all came.
bool read_whole(int fd, char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // pread at offset done reads from the file's start without moving the descriptor's offset; a
    // short read just continues where it stopped.
    ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // An end of file before size bytes returns false, as for a file that shrank after fstat.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

const char* patch_apply_result_text(patch_apply_result result) {
  switch (result) {
    case patch_apply_result::ok:
      return "the patch applied";
    case patch_apply_result::corrupt:
      return "the patch is damaged or was made for other bytes";
    case patch_apply_result::window_too_large:
      return "the patch needs more memory than the launcher allows";
    case patch_apply_result::size_mismatch:
      return "the patch gives a file of another size";
    case patch_apply_result::old_file_unreadable:
      return "the installed file could not be read";
    case patch_apply_result::old_file_changed:
      return "the installed file changed after it was checked";
    case patch_apply_result::out_of_memory:
      return "there is not enough memory to apply the patch";
    case patch_apply_result::output_failed:
      return "the patched file could not be written";
  }
  // Reached only for a value outside the enum.
  return "the patch failed";
}

// Only stores its arguments: nothing is read or allocated until a header has been accepted.
patch_applier::patch_applier(int old_fd, long long old_size, long long result_size, patch_output_function output,
                             void* user, long long window_most)
    : old_fd_(old_fd),
      old_size_checked_(old_size),
      result_size_(result_size),
      output_(output),
      user_(user),
      window_most_(window_most) {
  static_assert(sizeof(header_) == kHeaderMost, "room for the longest frame header");
}

patch_applier::~patch_applier() { release(); }

// Can run any number of times: each pointer is nulled after it is freed, and free and
// ZSTD_freeDCtx both take null.
void patch_applier::release() {
  ZSTD_freeDCtx(decoder_);
  decoder_ = nullptr;
  free(old_bytes_);
  old_bytes_ = nullptr;
  old_size_ = 0;
  free(out_);
  out_ = nullptr;
  out_size_ = 0;
}

int patch_applier::fail(patch_apply_result why) {
  // The first reason sticks: later failures and finish() do not overwrite it.
  if (state_ != State::failed) result_ = why;
  state_ = State::failed;
  release();
  return 0;
}

int patch_applier::feed_callback(void* applier, const char* bytes, int count) {
  return static_cast<patch_applier*>(applier)->feed(bytes, count);
}

int patch_applier::feed(const char* bytes, int count) {
  if (state_ == State::failed) return 0;
  if (count <= 0) return 1;
  size_t length = static_cast<size_t>(count);
  // A whole frame has already been decoded, so any further byte is refused.
  if (state_ == State::done) return fail(patch_apply_result::corrupt);  // bytes after the frame
  if (state_ == State::header) {
    size_t used = 0;
    if (!take_header(bytes, length, &used)) return 0;
    // The header is still incomplete and all of this call's bytes went into header_.
    if (state_ == State::header) return 1;
    bytes += used;
    length -= used;
  }
  return decode(bytes, length);
}

int patch_applier::take_header(const char* bytes, size_t count, size_t* used) {
  size_t room = kHeaderMost - header_length_;
  size_t taken = count < room ? count : room;
  memcpy(header_ + header_length_, bytes, taken);
  header_length_ += taken;
  *used = taken;
  ZSTD_frameHeader header;
  // Returns 0 once the header is whole, the number of bytes still needed when it is short, or an
  // error code.
  size_t need = ZSTD_getFrameHeader(&header, header_, header_length_);
  if (ZSTD_isError(need)) return fail(patch_apply_result::corrupt);
  if (need > 0) return header_length_ < kHeaderMost ? 1 : fail(patch_apply_result::corrupt);
  patch_apply_result verdict = check_header();
  if (verdict == patch_apply_result::ok) verdict = start_decoding();
  if (verdict != patch_apply_result::ok) return fail(verdict);
  state_ = State::body;
  // The header bytes go to the decoder first; what it holds beyond the
  // bytes of this call came with earlier calls.
  size_t earlier = header_length_ - taken;
  *used = 0;
  if (!decode(reinterpret_cast<const char*>(header_), earlier)) return 0;
  return 1;
}

patch_apply_result patch_applier::check_header() const {
  ZSTD_frameHeader header;
  // A skippable frame parses as a header but is refused here, since it carries no content.
  if (ZSTD_getFrameHeader(&header, header_, header_length_) != 0 || header.frameType != ZSTD_frame) {
    return patch_apply_result::corrupt;
  }
  if (header.windowSize > static_cast<unsigned long long>(window_most_)) return patch_apply_result::window_too_large;
  // The announced size is compared only when both sides know it; otherwise put_out and finish
  // check the bytes actually written.
  if (result_size_ >= 0 && header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
      header.frameContentSize != static_cast<unsigned long long>(result_size_)) {
    return patch_apply_result::size_mismatch;
  }
  return patch_apply_result::ok;
}

patch_apply_result patch_applier::start_decoding() {
  struct stat info;
  // The size must still be the one hashed in patch_base_open, so the bytes decoded against match
  // what was checked.
  if (fstat(old_fd_, &info) != 0 || !S_ISREG(info.st_mode)) return patch_apply_result::old_file_unreadable;
  if (info.st_size != old_size_checked_) return patch_apply_result::old_file_changed;
  old_size_ = static_cast<size_t>(info.st_size);
  out_size_ = ZSTD_DStreamOutSize();
  // At least one byte is asked for, so an empty old file still gets a non-null buffer.
  old_bytes_ = static_cast<char*>(malloc(old_size_ > 0 ? old_size_ : 1));
  out_ = static_cast<char*>(malloc(out_size_));
  decoder_ = ZSTD_createDCtx();
  // Whatever was allocated before a refusal is freed by the fail that follows.
  if (old_bytes_ == nullptr || out_ == nullptr || decoder_ == nullptr) return patch_apply_result::out_of_memory;
  if (!read_whole(old_fd_, old_bytes_, old_size_)) return patch_apply_result::old_file_unreadable;
  // The decoder's own window limit is the log rounded up from window_most_; check_header has
  // already held the frame to window_most_ exactly.
  if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder_, ZSTD_d_windowLogMax, window_log_for(window_most_))) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(decoder_, old_bytes_, old_size_))) {
    return patch_apply_result::out_of_memory;
  }
  return patch_apply_result::ok;
}

int patch_applier::decode(const char* bytes, size_t count) {
  ZSTD_inBuffer in = {bytes, count, 0};
  for (;;) {
    // Each pass hands the decoder a fresh output buffer; its bytes are passed on before the next
    // pass reuses it.
    ZSTD_outBuffer out = {out_, out_size_, 0};
    size_t left = ZSTD_decompressStream(decoder_, &out, &in);
    if (ZSTD_isError(left)) return fail(result_of_error(left));
    if (out.pos > 0 && !put_out(out_, out.pos)) return 0;
    // 0 means the frame is complete; input left over in this call is extra bytes after the frame.
    if (left == 0) {
      state_ = State::done;
      return in.pos == in.size ? 1 : fail(patch_apply_result::corrupt);
    }
    // When the output buffer came back full, the decoder may still hold output, so the loop goes
    // on even with all input used.
    if (in.pos == in.size && out.pos < out.size) return 1;
  }
}

int patch_applier::put_out(const char* bytes, size_t count) {
  // Example: result_size 1000, written 900, count 200: 200 > 100, so the output function is never
  // called with these bytes.
  if (result_size_ >= 0 && static_cast<long long>(count) > result_size_ - written_) {
    return fail(patch_apply_result::size_mismatch);
  }
  if (!output_(user_, bytes, static_cast<int>(count))) return fail(patch_apply_result::output_failed);
  written_ += static_cast<long long>(count);
  return 1;
}

patch_apply_result patch_applier::finish() {
  // A frame still in its header or body was cut short; fail keeps any earlier reason.
  if (state_ == State::header || state_ == State::body) fail(patch_apply_result::corrupt);
  // This catches a frame that gave fewer bytes than result_size, which put_out cannot see.
  if (state_ == State::done && result_size_ >= 0 && written_ != result_size_) fail(patch_apply_result::size_mismatch);
  release();
  return result_;
}
