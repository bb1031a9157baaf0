/*
 * Builds the manifest text from entries, compresses it as gzip data in a single deflate call and
 * writes the result through publish_output_file. publish_write_manifest chains publish_gzip, open,
 * write and commit, stopping at the first step that fails.
 */
#include "tools/publish_manifest.h"

#include <stdio.h>
#include <string.h>

#include <zlib.h>

#include "quen_manifest/update_protocol.h"
#include "tools/publish_output_file.h"
#include "tools/publish_report.h"

namespace {

// zlib's window bits for gzip framing (15 for the largest window, plus 16).
const int kGzipWindowBits = 15 + 16;
// zlib's usual memory level, given because deflateInit2 takes every parameter explicitly.
const int kMemoryLevel = 8;

}  // namespace

std::string publish_manifest_text(const std::vector<publish_manifest_entry>& entries) {
  std::string text;
  for (const publish_manifest_entry& e : entries) {
    const char* hash = e.sha256_hex.c_str();
    const char* name = e.name.c_str();
    // The first snprintf only measures the line; the second writes it into a buffer one byte
    // longer for the terminator, which pop_back removes.
    int length = snprintf(nullptr, 0, UPDATE_MANIFEST_LINE_FORMAT, hash, e.size, name);
    std::string line(static_cast<size_t>(length) + 1, '\0');
    snprintf(&line[0], line.size(), UPDATE_MANIFEST_LINE_FORMAT, hash, e.size, name);
    line.pop_back();
    text += line;
  }
  return text;
}

int publish_gzip(const std::string& text, std::string* gzip) {
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    publish_report("cannot start gzip compression");
    return 0;
  }
  // deflateBound is an upper limit on the output for these settings, so one deflate with Z_FINISH
  // can finish the whole stream; Z_STREAM_END confirms that it did.
  gzip->assign(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*gzip)[0]);
  stream.avail_out = static_cast<uInt>(gzip->size());
  int result = deflate(&stream, Z_FINISH);
  // Trimmed to the bytes actually produced; after a failure the partial output stays in *gzip.
  gzip->resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    publish_report("gzip compression failed (zlib code %d)", result);
    return 0;
  }
  return 1;
}

int publish_write_manifest(const std::string& directory, const char* manifest_name, const std::string& text) {
  std::string gzip;
  if (!publish_gzip(text, &gzip)) return 0;
  publish_output_file out;
  return out.open(directory, manifest_name) && out.write(gzip.data(), gzip.size()) && out.commit();
}
