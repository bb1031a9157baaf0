// The installed file a patch starts from.
//
// A patch (quen_manifest/update_patch_line.h) is used only when the bytes
// of an installed file hash to the patch's old SHA-256 digest. The local
// manifest's word is not taken for that; it only sets the order in which
// the installed files are tried: those whose recorded hash is the old
// digest of a patch for the entry first, then the others. Each file is
// opened without following a link and without waiting on anything but a
// regular file, hashed through that descriptor, and the caller reads the
// bytes to apply the patch to through the same descriptor, so the bytes
// hashed are the bytes used. Each installed file is read at most once per
// search.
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
  const update_patch_line* patch = nullptr;  // the patch that starts from it (one of patches)
  Buffer name;                               // the installed file's name
};

// Looks among the files of installed, in directory, for one whose bytes
// match the old digest of a patch in patches whose new name is new_name.
// Returns 1 with *base filled; 0 when there is no such patch or no file
// matches (then no descriptor is left open and *base is untouched).
[[nodiscard]] int patch_base_find(const mzu_file_manifest& installed, const char* directory,
                                  const std::vector<update_patch_line>& patches, const char* new_name,
                                  patch_base* base);

#endif  // QUEN_UPDATER_PATCH_BASE_H
