// The compressed manifest of the published files.
//
// One line per file (UPDATE_MANIFEST_LINE_FORMAT of update_protocol.h)
// with the SHA-256 digest, the size and the name, in the order given; the
// text is compressed as gzip data and written atomically under its manifest name (update_protocol.h) in the output directory, so
// that a web server always serves either the old manifest or the whole new
// one. For the tool's single thread.

#ifndef TOOLS_PUBLISH_MANIFEST_H
#define TOOLS_PUBLISH_MANIFEST_H

#include <string>
#include <vector>

struct publish_manifest_entry {
  std::string name;
  std::string sha256_hex;
  int size;
};

// The manifest text for entries, one line each in their order.
std::string publish_manifest_text(const std::vector<publish_manifest_entry>& entries);

// Compresses text as gzip data into *gzip. Returns 1, or 0 after reporting.
int publish_gzip(const std::string& text, std::string* gzip);

// Writes the manifest text, compressed, into directory. Returns 1, or 0
// after reporting, in which case an old manifest stays as it was.
int publish_write_manifest(const std::string& directory, const char* manifest_name, const std::string& text);

#endif  // TOOLS_PUBLISH_MANIFEST_H
