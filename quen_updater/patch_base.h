// The installed file a patch starts from.
//
// A patch (quen_manifest/update_patch_line.h) is used only when the bytes
// of an installed file hash to the patch's old SHA-256 digest. The local
// manifest's word is not taken for that; it only sets the order in which
// the installed files are tried: those whose recorded hash is the old
// digest of a patch for the entry first, then the others. Each file is
// opened as a private file of this user's (quen_core/quen_private_file.h:
// no link followed, never waiting on anything but a regular file, one
// name, nobody else may write it), hashed through that descriptor, and the
// caller reads the bytes to apply the patch to through the same
// descriptor, so the bytes hashed are the bytes used; the size hashed goes
// with it, and the applier refuses a file of another size by then
// (patch_apply.h). Each installed file is read at most once per search.
//
// Thread safety: none needed; it keeps no state besides its arguments.

#ifndef QUEN_UPDATER_PATCH_BASE_H
#define QUEN_UPDATER_PATCH_BASE_H

#include <vector>

#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/update_patch_line.h"

// An installed file that a patch starts from.
struct patch_base {
  int fd = -1;                               // the file, open for reading; the caller closes it
  long long size = 0;                        // the bytes hashed
  const update_patch_line* patch = nullptr;  // the patch that starts from it (one of patches)
  Buffer name;                               // the installed file's name
};

// Opens the file at path as a patch's starting point may be opened (see
// above) and hashes it through the descriptor: returns the descriptor
// (close on exec; the caller closes it), with the SHA-256 digest in
// sha256_hex (64 lower-case hexadecimal digits and a NUL) and the bytes
// hashed in *size. -1, nothing left open, when it is no private file of
// this user's or cannot be read to its end.
[[nodiscard]] int patch_base_open(const char* path, char* sha256_hex, long long* size);

// Looks among the files of installed, in directory, for one whose bytes
// match the old digest of a patch in patches whose new name is new_name.
// Returns 1 with *base filled; 0 when there is no such patch or no file
// matches (then no descriptor is left open and *base is untouched).
[[nodiscard]] int patch_base_find(const mzu_file_manifest& installed, const char* directory,
                                  const std::vector<update_patch_line>& patches, const char* new_name,
                                  patch_base* base);

#endif  // QUEN_UPDATER_PATCH_BASE_H
