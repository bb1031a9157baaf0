// What the launcher and the publishing tool (tools/tessel_publish) agree on.
//
// The operators publish the client executables and their compressed
// manifest in one directory of a web server; the launcher fetches the
// manifest from below the root path, downloads the files it names into its
// executables directory and keeps a few files of its own beside them. Each
// of these facts is defined here once, for both sides.
//
// A manifest line holds the hash, the size in bytes and the name of one
// file, written with UPDATE_MANIFEST_LINE_FORMAT; a line whose first
// character after leading blanks and tabs is update_manifest_comment_mark
// is a comment. Which names an entry may have is decided by
// update_file_name_refusal (update_file_name.h), for both sides. Comment
// lines also carry what launchers that know nothing of it skip: patches
// (below) and the operators' word on releases (update_release_line.h).
//
// Header only; constants and pure functions, so any thread may use them.

#ifndef QUEN_MANIFEST_UPDATE_PROTOCOL_H
#define QUEN_MANIFEST_UPDATE_PROTOCOL_H

#include <string.h>
#include <strings.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_directory.h"

// The server's directory of published files.
const char update_root_path[] = "/downloads/tessel_v3";

// The compressed manifest of the client executables in that directory.
const char update_manifest_name[] = "manifest_macos_executables.txt.gz";

// The compressed manifest of the launcher builds beside it: the same line
// format, signed by the same keys with a serial of its own, naming the
// builds that launchers update themselves from. Launchers that do not
// update themselves never ask for it.
const char update_launcher_manifest_name[] = "manifest_macos_launcher.txt.gz";

// printf format of one manifest line: hash (text), size (int), name (text).
// A macro, so that the compiler checks the arguments of each use.
#define UPDATE_MANIFEST_LINE_FORMAT "%s %10d %s\n"

// First character of a comment line.
const char update_manifest_comment_mark = '#';

// The files the launcher keeps in its executables directory beside the
// executables: the local manifest, the temporary name it is saved under
// (quen_atomic_file.h), the downloads in progress, the download kept in
// part and the updater lock. Each download is written to a file of its
// own, named update_download_temporary_name + "." + a unique ending
// (quen_unique_file.h). A download that failed after some bytes keeps them
// in update_partial_download_name, with what they belong to in that name
// + ".info" (quen_partial_download.h). The test file that proves the
// folder writable (quen_directory_probe_name) is created and removed there
// at every run.
#define UPDATE_LOCAL_MANIFEST_NAME "update_manifest.lst"
const char update_local_manifest_name[] = UPDATE_LOCAL_MANIFEST_NAME;
const char update_local_manifest_temporary_name[] = UPDATE_LOCAL_MANIFEST_NAME QUEN_ATOMIC_FILE_TEMPORARY_SUFFIX;
const char update_download_temporary_name[] = "download.tmp";
const char update_partial_download_name[] = "download.partial";
const char update_lock_name[] = "lock.tmp";

// The files a launcher keeps beside each launcher build it downloaded,
// in the build's own folder, besides those above: the build's trial
// record, replaced through a temporary file of its name + a suffix
// (quen_atomic_file.h). No launcher build may have one of these names.
#define UPDATE_LAUNCHER_TRIAL_NAME "launcher_trial.txt"
const char update_launcher_trial_name[] = UPDATE_LAUNCHER_TRIAL_NAME;

// Longest file name, in bytes, of a manifest entry: what every file system
// takes for one name, and what a line of the local manifest always holds.
const int update_most_name_bytes = 255;

// 1 when name, ignoring letter case, is prefix + "." + anything.
inline int update_name_extends(const char* name, const char* prefix) {
  const size_t length = strlen(prefix);
  return strncasecmp(name, prefix, length) == 0 && name[length] == '.';
}

// Patches. The publishing tool may publish, beside a client, patches that
// turn the bytes of an older client of the same kind into the client's
// bytes: each one zstd frame made with the older file as its prefix. The
// manifest advertises each one on a comment line (update_patch_line.h), so
// that launchers that know nothing of patches skip them. A patch file is
// named update_patch_name_prefix + "." + anything: a name no client may
// have, so that no launcher ever takes a patch for a client.
const char update_patch_name_prefix[] = "patch";

// The largest window of a patch frame, in bytes, that a launcher takes and
// the tool makes: applying a patch holds its window in memory.
const long long update_patch_most_window_bytes = 512LL * 1024 * 1024;

// 1 when name, ignoring letter case, begins with update_patch_name_prefix
// and a ".": a patch file's name. name must not be null.
inline int update_is_patch_name(const char* name) { return update_name_extends(name, update_patch_name_prefix); }

// 1 when name is one of the two manifests' or one of the launcher's files above,
// a download's temporary file and every name beginning with the kept
// download's name and a "." included, or a patch file's name: a name no
// published client may have. Letter case is ignored, since on a file
// system that ignores it (the default on macOS) such a name is the same
// file. name must not be null.
inline int update_is_reserved_name(const char* name) {
  const char* const reserved[] = {update_manifest_name, update_launcher_manifest_name, update_local_manifest_name,
                                  update_local_manifest_temporary_name, update_download_temporary_name,
                                  update_partial_download_name, update_lock_name, quen_directory_probe_name};
  for (const char* r : reserved) {
    if (strcasecmp(name, r) == 0) return 1;
  }
  return update_name_extends(name, update_download_temporary_name) ||
         update_name_extends(name, update_partial_download_name) || update_is_patch_name(name);
}

// 1 when name, ignoring letter case, is one a launcher build's folder
// holds beside the build: update_is_reserved_name, the trial record and
// every name beginning with the trial record's name and a ".". name must
// not be null.
inline int update_is_launcher_folder_name(const char* name) {
  return update_is_reserved_name(name) || strcasecmp(name, update_launcher_trial_name) == 0 ||
         update_name_extends(name, update_launcher_trial_name);
}

// 1 when name is a beta build's: it holds "beta". The launcher downloads
// and boots beta builds only in beta mode. name must not be null.
inline int update_is_beta_name(const char* name) { return strstr(name, "beta") != nullptr; }

#endif  // QUEN_MANIFEST_UPDATE_PROTOCOL_H
