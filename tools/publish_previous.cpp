/*
 * Reads the manifest left in the output directory before it is replaced, and takes from it the
 * entries, the advertised patch names or the release lines. publish_previous_text opens the file
 * without following a symbolic link, inflates it with zlib into one string of at most 64 MiB, and
 * treats a missing file as an empty text. previous_lines splits that text into lines, and each of
 * the three readers keeps only the lines its own parser accepts. With no manifest, every reader
 * returns 1 and adds nothing.
 */
#include "tools/publish_previous.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_manifest/update_patch_line.h"
#include "quen_manifest/update_protocol.h"
#include "tools/publish_report.h"

namespace {

// The most manifest text a launcher takes.
const size_t kMostText = 64u << 20;

// The lines of the manifest published in directory, without their line
// ends, into *lines. 1, or 0 after reporting.
int previous_lines(const std::string& directory, const char* manifest_name, std::vector<std::string>* lines) {
  std::string text;
  if (!publish_previous_text(directory, manifest_name, &text)) return 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(start, end - start));
    // Stepping past the line feed ends the loop at the text's end, so "a\nb\n" gives "a" and "b"
    // with no empty last line.
    start = end + 1;
    // Dropping a trailing carriage return makes a file with CRLF line ends read the same as one
    // with LF.
    if (!lines->back().empty() && lines->back().back() == '\r') lines->back().pop_back();
  }
  return 1;
}

}  // namespace

int publish_previous_text(const std::string& directory, const char* manifest_name, std::string* text) {
  const std::string path = directory + "/" + manifest_name;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A missing manifest is not an error: *text stays untouched and the caller sees no previous
  // entries. Any other open failure reaches the report below with errno still set.
  if (fd < 0 && errno == ENOENT) return 1;
  gzFile file = fd < 0 ? nullptr : gzdopen(fd, "rb");
  if (!file) {
    publish_report_errno("cannot read the published manifest '%s'", path.c_str());
    if (fd >= 0) close(fd);
    return 0;
  }
  char chunk[65536];
  int got = 0;
  // The size is checked before each read of up to 64 KiB, so the text can pass kMostText by one
  // chunk before the loop stops. That excess is what the check at 111 turns into a failure;
  // exactly 64 MiB is accepted.
  while (text->size() <= kMostText && (got = gzread(file, chunk, sizeof chunk)) > 0) {
    text->append(chunk, static_cast<size_t>(got));
  }
  int error = Z_OK;
  // The message is copied into a string before gzclose frees the state it points into; gzclose
  // also closes fd.
  std::string reason = gzerror(file, &error);
  gzclose(file);
  if (got < 0 || error != Z_OK || text->size() > kMostText) {
    publish_report("cannot read the published manifest '%s': %s", path.c_str(),
                   error != Z_OK || got < 0 ? reason.c_str() : "it holds more than 64 MiB of text");
    return 0;
  }
  return 1;
}

int publish_previous_entries(const std::string& directory, const char* manifest_name,
                             std::vector<publish_manifest_entry>* entries) {
  std::vector<std::string> lines;
  if (!previous_lines(directory, manifest_name, &lines)) return 0;
  for (const std::string& line : lines) {
    mzu_manifest_fields fields;
    // Lines that do not parse as manifest fields, or that parse without a hash, are not entries
    // and are skipped.
    if (parse_manifest_fields("published manifest", line.c_str(), &fields) != 1 || fields.hash == nullptr) continue;
    publish_manifest_entry entry;
    entry.name = fields.name;
    // Copies exactly hash_length bytes starting at fields.hash.
    entry.sha256_hex.assign(fields.hash, static_cast<size_t>(fields.hash_length));
    entry.size = fields.size;
    entries->push_back(entry);
  }
  return 1;
}

int publish_previous_patch_names(const std::string& directory, const char* manifest_name,
                                 std::vector<std::string>* names) {
  std::vector<std::string> lines;
  if (!previous_lines(directory, manifest_name, &lines)) return 0;
  for (const std::string& line : lines) {
    update_patch_line patch;
    if (update_patch_line_parse(line.data(), line.size(), &patch) == update_patch_line_result::ok) {
      names->push_back(patch.patch_name);
    }
  }
  return 1;
}

int publish_previous_releases(const std::string& directory, const char* manifest_name, update_release_plan* plan) {
  std::vector<std::string> lines;
  if (!previous_lines(directory, manifest_name, &lines)) return 0;
  for (const std::string& line : lines) {
    update_release_line release;
    if (update_release_line_parse(line.data(), line.size(), &release) == update_release_line_result::ok) {
      plan->add(release);
    }
  }
  return 1;
}
