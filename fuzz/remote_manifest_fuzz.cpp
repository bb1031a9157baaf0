// Feeds the remote manifest's data callback, in blocks of fuzzed sizes,
// either with arbitrary bytes as the compressed body or with fuzzed text
// compressed here. For compressed text the entries must be exactly those a
// plain split of the text into lines (each cut to 5999 characters, then a
// carriage return at its end dropped) gives the line parser, the first of
// each name only, and a syntax error must abort and leave the list empty.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_updater/http_fetch_remote_manifest.h"

namespace {

std::string deflate_text(const std::string& text, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string describe(const mzu_file_manifest_entry* e) {
  return std::string(e->hash) + '\x01' + std::to_string(e->size) + '\x01' + e->name;
}

// The entries of text by a plain split into lines; false at a syntax error.
bool reference_entries(const std::string& text, std::vector<std::string>* entries) {
  std::set<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start).substr(0, 5999);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    mzu_file_manifest_entry* entry = nullptr;
    if (!parse_manifest_entry("fuzz", line.c_str(), &entry)) return false;
    if (entry && names.insert(entry->name).second) entries->push_back(describe(entry));
    delete entry;
    start = end + 1;
  }
  return true;
}

// Feeds body to the callback in blocks whose sizes come from sizes; returns
// the last result.
int feed(http_fetch_remote_manifest_data& fetch, const std::string& body, const uint8_t* sizes, size_t count) {
  int result = 1;
  size_t at = 0;
  for (size_t i = 0; at < body.size() && result; ++i) {
    size_t block = count ? 1 + sizes[i % count] * 37u : body.size();
    if (block > body.size() - at) block = body.size() - at;
    result = http_fetch_remote_manifest_data::download_data_callback(&fetch, body.data() + at,
                                                                     static_cast<int>(block));
    at += block;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (disable_library_code_notify(), true);
  (void)quiet;
  if (size < 3) return 0;
  const int mode = data[0] % 3;  // 0 raw body, 1 gzip of the text, 2 zlib of the text
  const size_t size_count = data[1] % 8;
  if (size < 2 + size_count) return 0;
  const uint8_t* sizes = data + 2;
  std::string payload(reinterpret_cast<const char*>(data + 2 + size_count), size - 2 - size_count);

  http_fetch_remote_manifest_data fetch;
  if (!fetch.reset()) abort();
  std::string body = mode == 0 ? payload : deflate_text(payload, mode == 1 ? 31 : 15);
  int result = feed(fetch, body, sizes, size_count);
  // As fetch does once the download has ended.
  const int finished = result == 1 ? fetch.finish_text() : -1;
  const mzu_entry_arena* entries = fetch.verified_entries();
  if ((finished >= 0) != (entries != nullptr)) abort();

  int listed = 0;
  std::vector<std::string> got;
  mzu_file_manifest_entry e;
  for (mzu_entry_cursor cursor; entries && entries->walk(&cursor, &e); ++listed) {
    if (!e.name || !e.hash) abort();
    got.push_back(describe(&e));
  }
  if (entries && listed != fetch.entry_count) abort();
  if (result != 0 && result != 1) abort();
  if (mode != 0) {
    std::vector<std::string> expected;
    bool valid = reference_entries(payload, &expected);
    if (valid != (result == 1)) abort();
    if (valid && (finished < 0 || got != expected)) abort();
    if (!valid && entries != nullptr) abort();
  }
  fetch.zlib_decompress_finish();
  return 0;
}
