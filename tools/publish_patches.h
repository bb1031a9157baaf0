// Patches from the previous versions of a client to its newest version.
//
// A launcher downloads only the newest client of each kind (beta builds,
// update_is_beta_name, and the others). For each of these two, the tool
// makes a patch from each of the `most` newest previous versions of the
// same kind: the entries of the manifest published before (publish_previous.h)
// whose names sort before or equal the newest's, whose digest differs from
// it, and whose file is still in the output directory with the bytes of its
// digest. A patch is one zstd frame (libzstd): the new file compressed with
// the old file as prefix, long-distance matching, a window that covers
// both files (at most update_patch_most_window_bytes, the most a launcher
// takes) and a content checksum. A patch of more than half the new file's
// size is not published.
//
// Each patch is written, like every published file, through a
// publish_output_file, as "patch.<old sha256>.<new sha256>" (a file of
// that name with the same bytes is left untouched, so that downloads of it
// in progress can resume), and
// advertised by a patch line (quen_manifest/update_patch_line.h) appended
// to the manifest text, which is then signed and published by its one
// rename. After that rename, publish_remove_stale_patches removes the
// patch files the new manifest no longer advertises (those whose old or
// new version is no longer the one patched), so the output directory holds
// at most 2 * most patches. For the tool's single thread.

#ifndef TOOLS_PUBLISH_PATCHES_H
#define TOOLS_PUBLISH_PATCHES_H

#include <string>
#include <vector>

#include "tools/publish_manifest.h"

// The most previous versions patched per kind when not given.
const int kPublishDefaultPatches = 3;
// The largest number of previous versions that may be asked for.
const int kPublishMostPatches = 100;

// Makes the patches (see above) for entries, the files just published in
// directory (newest of each kind first), from previous, the entries of the
// manifest published before, at most `most` per kind (0: none). Appends
// each patch's line to *text and its file name to *names. Returns 1 (a
// previous version whose file is gone or changed, and a patch that would
// be too large, are skipped with a note on the standard output); 0 after
// reporting when a file cannot be read or written or zstd fails.
int publish_make_patches(const std::string& directory, const std::vector<publish_manifest_entry>& entries,
                         const std::vector<publish_manifest_entry>& previous, int most, std::string* text,
                         std::vector<std::string>* names);

// Removes every patch file (update_is_patch_name) of directory not in
// names. Returns 1; 0 after reporting when the directory cannot be read or
// a file cannot be removed.
int publish_remove_stale_patches(const std::string& directory, const std::vector<std::string>& names);

#endif  // TOOLS_PUBLISH_PATCHES_H
