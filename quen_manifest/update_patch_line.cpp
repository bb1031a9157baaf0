#include "quen_manifest/update_patch_line.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "quen_manifest/update_file_name.h"

namespace {

const size_t kDigestDigits = 64;
const size_t kMostSizeDigits = 10;  // 2147483647

// One blank-separated field of a line: length bytes at start.
struct Field {
  const char* start;
  size_t length;
};

// The five fields after the mark, in order.
enum FieldIndex { kOldSha256, kNewName, kPatchSha256, kPatchSize, kPatchName, kFieldCount };

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_digest(const Field& field) {
  if (field.length != kDigestDigits) return false;
  for (size_t i = 0; i < field.length; ++i) {
    if (!is_lower_hex(field.start[i])) return false;
  }
  return true;
}

// Reads a decimal number from 1 to INT_MAX without sign or leading zero.
bool read_size(const Field& field, int* size) {
  if (field.length == 0 || field.length > kMostSizeDigits || field.start[0] == '0') return false;
  long long value = 0;
  for (size_t i = 0; i < field.length; ++i) {
    char c = field.start[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return false;
  *size = static_cast<int>(value);
  return true;
}

// Copies field into out (update_most_name_bytes + 1 bytes) as a C string;
// false when it does not fit or holds a NUL.
bool copy_name(const Field& field, char* out) {
  if (field.length == 0 || field.length > static_cast<size_t>(update_most_name_bytes)) return false;
  if (memchr(field.start, '\0', field.length) != nullptr) return false;
  memcpy(out, field.start, field.length);
  out[field.length] = '\0';
  return true;
}

// A patch file's name that is one plain component: no separator, no
// control character, no blank.
bool is_patch_file_name(const char* name) {
  if (!update_is_patch_name(name)) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    if (byte <= ' ' || byte == 127 || *p == '/' || *p == '\\') return false;
  }
  return true;
}

// A client's name as a patch line carries it: one the launcher takes,
// without blanks.
bool is_new_name(const char* name) { return update_file_name_refusal(name) == nullptr && strchr(name, ' ') == nullptr; }

// Splits the length bytes at text into exactly kFieldCount non-empty
// fields separated by single blanks.
bool split_fields(const char* text, size_t length, Field* fields) {
  const char* end = text + length;
  const char* start = text;
  for (int i = 0; i < kFieldCount; ++i) {
    const char* stop = static_cast<const char*>(memchr(start, ' ', static_cast<size_t>(end - start)));
    if (stop == nullptr) stop = end;
    if (stop == start) return false;
    fields[i] = Field{start, static_cast<size_t>(stop - start)};
    if (i + 1 < kFieldCount) {
      if (stop == end) return false;
      start = stop + 1;
    } else if (stop != end) {
      return false;
    }
  }
  return true;
}

}  // namespace

update_patch_line_result update_patch_line_parse(const char* line, size_t length, update_patch_line* out) {
  const size_t mark_length = sizeof(update_patch_line_mark) - 1;
  if (length < mark_length || memcmp(line, update_patch_line_mark, mark_length) != 0) {
    return update_patch_line_result::not_patch_line;
  }
  Field fields[kFieldCount];
  update_patch_line patch;
  if (!split_fields(line + mark_length, length - mark_length, fields) || !is_digest(fields[kOldSha256]) ||
      !is_digest(fields[kPatchSha256]) || !read_size(fields[kPatchSize], &patch.patch_size) ||
      !copy_name(fields[kNewName], patch.new_name) || !copy_name(fields[kPatchName], patch.patch_name) ||
      !is_new_name(patch.new_name) || !is_patch_file_name(patch.patch_name)) {
    return update_patch_line_result::malformed;
  }
  memcpy(patch.old_sha256, fields[kOldSha256].start, kDigestDigits);
  patch.old_sha256[kDigestDigits] = '\0';
  memcpy(patch.patch_sha256, fields[kPatchSha256].start, kDigestDigits);
  patch.patch_sha256[kDigestDigits] = '\0';
  *out = patch;
  return update_patch_line_result::ok;
}

int update_patch_line_format(const update_patch_line& patch, char* out, size_t size) {
  char line[update_patch_line_most_bytes];
  int length = snprintf(line, sizeof line, "%s%s %s %s %d %s\n", update_patch_line_mark, patch.old_sha256,
                        patch.new_name, patch.patch_sha256, patch.patch_size, patch.patch_name);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof line || static_cast<size_t>(length) >= size) return -1;
  update_patch_line read_back;
  if (update_patch_line_parse(line, static_cast<size_t>(length) - 1, &read_back) != update_patch_line_result::ok) {
    return -1;
  }
  memcpy(out, line, static_cast<size_t>(length) + 1);
  return length;
}
