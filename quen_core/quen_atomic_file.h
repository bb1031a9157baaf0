// Replacing a file as a whole, so that a reader or a crash never finds a
// part of the new version.
//
// The new content is written to a temporary file beside the target (in the
// same directory, so that the rename cannot cross file systems), flushed
// and synced to the disk, renamed over the target in one step, and then the
// directory itself is synced so that the rename survives a power cut. A
// failure at any point leaves the old file as it was.
//
// The temporary file is always a new file of this process: a leftover of
// the same name (a file, or a symbolic link someone planted there) is
// removed first (unlink does not follow links), and the file is then
// created with O_CREAT | O_EXCL | O_NOFOLLOW, so nothing is ever written
// through a link.
//
// The stream functions (open, commit, abandon) use the temporary name path
// + QUEN_ATOMIC_FILE_TEMPORARY_SUFFIX. Writers that need another name (one
// that stays within the name limit for any target, say) use
// quen_atomic_file_create and quen_atomic_file_move_into_place directly.
//
// A temporary name is fixed, so two writers of the same path must not
// overlap; callers serialise their saves. No messages are written: callers
// report failures in their own words, with errno as the failing call left
// it.
//
// Thread safety: no shared state; a stream or descriptor belongs to the
// thread that created it.

#ifndef QUEN_CORE_QUEN_ATOMIC_FILE_H
#define QUEN_CORE_QUEN_ATOMIC_FILE_H

#include <stdio.h>

// What the stream functions append to the target's path to name the
// temporary file (a macro, so that file names can be built from it when
// compiling).
#define QUEN_ATOMIC_FILE_TEMPORARY_SUFFIX ".tmp"

// The mode fopen gives a new file (the umask then applies): the mode of
// files that need no other.
const int quen_atomic_file_fopen_mode = 0666;

// Removes whatever is at temporary (without following a link), then
// creates it anew for writing with O_CREAT | O_EXCL | O_NOFOLLOW |
// O_CLOEXEC and mode (reduced by the umask as usual). Returns the open
// descriptor, owned by the caller, or -1 when the file cannot be created.
int quen_atomic_file_create(const char* temporary, int mode);

// Renames temporary, a complete file the caller has already synced, over
// path and then syncs the directory holding path. Returns 1 when the new
// file is in place and the rename is on disk; 0 when the rename failed
// (temporary and path are then as they were); -1 when the directory could
// not be synced (the new file is then in place, but a crash may undo the
// rename).
int quen_atomic_file_move_into_place(const char* temporary, const char* path);

// Creates the temporary file of path (see quen_atomic_file_create) and
// returns a binary stream writing to it, or null when it cannot be
// created. path is left untouched. The stream must be passed to
// quen_atomic_file_commit or quen_atomic_file_abandon with the same path.
FILE* quen_atomic_file_open(const char* path, int mode);

// Flushes, syncs and closes file, then moves its temporary file into place
// over path (quen_atomic_file_move_into_place). Returns 1 when path holds
// everything written to the stream and the rename is on disk. Returns 0
// when a write, the sync, the close, the rename or the directory sync
// failed: after a failure before the rename the temporary file is removed
// and path is left as it was. The stream is closed in every case.
int quen_atomic_file_commit(FILE* file, const char* path);

// Closes file and removes its temporary file; path is left as it was.
void quen_atomic_file_abandon(FILE* file, const char* path);

#endif  // QUEN_CORE_QUEN_ATOMIC_FILE_H
