// Compressing test data the way the update server's manifest is served.
//
// Header-only; include it only in test programs that link zlib (every
// program linked with quen_updater does). No state; any thread.

#ifndef TESTS_SUPPORT_GZIP_TEXT_H
#define TESTS_SUPPORT_GZIP_TEXT_H

#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quen_test {

enum class Wrapper { gzip, zlib };

// text compressed with a gzip or a zlib header and trailer. Level 0 keeps
// the text as it is, in stored blocks.
inline std::string compress_text(const std::string& text, Wrapper wrapper = Wrapper::gzip, int level = 6) {
  z_stream stream{};
  int window_bits = wrapper == Wrapper::gzip ? 15 + 16 : 15;
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "deflateInit2 failed";
    return "";
  }
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) ADD_FAILURE() << "deflate did not finish";
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A gzip stream that never ends, as two parts: the first once, then the
// second repeated for ever; each part inflates to text. Both are flushed
// in full, so the second stands on its own however often it follows.
inline std::vector<std::string> endless_gzip(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "deflateInit2 failed";
    return {"", ""};
  }
  std::vector<std::string> parts;
  for (int i = 0; i < 2; ++i) {
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0) ADD_FAILURE() << "deflate did not flush";
    out.resize(out.size() - stream.avail_out);
    parts.push_back(out);
  }
  deflateEnd(&stream);
  return parts;
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_GZIP_TEXT_H
