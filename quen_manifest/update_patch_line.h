// The manifest line that advertises one patch.
//
//   #patch <old sha256> <new name> <patch sha256> <patch size> <patch name>
//
// says: the published file <patch name>, of <patch size> bytes whose
// SHA-256 digest is <patch sha256>, is one zstd frame that, decoded with
// the bytes whose SHA-256 digest is <old sha256> as its prefix, gives the
// bytes of the manifest entry <new name>. The line begins with
// update_manifest_comment_mark, so every reader of the manifest that knows
// nothing of patches skips it; in a signed manifest it lies after the
// signature line, which signs it with the rest of the text.
//
// Fields are separated by one blank each: digests are exactly 64 lower-case
// hexadecimal digits, the size a decimal number without sign or leading
// zero from 1 to 2147483647, the new name a name update_file_name_refusal
// takes, and the patch name one for which update_is_patch_name holds, with
// neither blank, control character, '/' nor '\' and at most
// update_most_name_bytes long (both in update_protocol.h). Nothing else
// makes a patch line; a line that begins with "#patch " and is anything
// else is malformed, and a launcher then uses no patch of that line.
//
// Pure functions; any thread.

#ifndef QUEN_MANIFEST_UPDATE_PATCH_LINE_H
#define QUEN_MANIFEST_UPDATE_PATCH_LINE_H

#include <stddef.h>

#include "quen_manifest/update_protocol.h"

// The first word of a patch line, blank included.
const char update_patch_line_mark[] = "#patch ";

// Bytes a formatted patch line can take, line feed and NUL included.
const int update_patch_line_most_bytes = 700;

struct update_patch_line {
  char old_sha256[65];                          // NUL-terminated
  char new_name[update_most_name_bytes + 1];    // NUL-terminated
  char patch_sha256[65];                        // NUL-terminated
  int patch_size;                               // bytes, 1 or more
  char patch_name[update_most_name_bytes + 1];  // NUL-terminated
};

enum class update_patch_line_result {
  ok,              // a patch line; the fields are filled
  not_patch_line,  // not beginning with update_patch_line_mark: another line
  malformed,       // beginning with it, but no patch line as above
};

// Reads the length bytes at line (a line without its line end) into *out.
// On ok every field of *out is set; otherwise *out is left as it was.
[[nodiscard]] update_patch_line_result update_patch_line_parse(const char* line, size_t length,
                                                               update_patch_line* out);

// Writes the patch line of *patch, its line feed and a NUL into out, which
// holds size bytes. Returns the length written without the NUL; -1, with
// nothing written, when *patch holds a field update_patch_line_parse would
// not read back as it is, or the line does not fit.
[[nodiscard]] int update_patch_line_format(const update_patch_line& patch, char* out, size_t size);

#endif  // QUEN_MANIFEST_UPDATE_PATCH_LINE_H
