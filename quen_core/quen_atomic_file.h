// Replacing a small file as a whole: the new content is written to a
// temporary file beside it (the same name with ".tmp" appended), flushed and
// synced to the disk, and only then renamed over the old file. A crash or a
// failed write at any point leaves either the old file or the new one,
// never a part of the new one. The local manifest and the launcher
// configuration file are saved this way.
//
// The temporary name is fixed, so two writers of the same path must not
// overlap; callers serialise their saves. No messages are written: callers
// report failures in their own words.
//
// Thread safety: no shared state; a stream belongs to the thread that
// opened it.

#ifndef QUEN_CORE_QUEN_ATOMIC_FILE_H
#define QUEN_CORE_QUEN_ATOMIC_FILE_H

#include <stdio.h>

// Creates or truncates path + ".tmp" for writing (binary) and returns its
// stream, or null when it cannot be created. path is left untouched. The stream must be passed
// to quen_atomic_file_commit or quen_atomic_file_abandon with the same path.
FILE* quen_atomic_file_open(const char* path);

// Flushes, syncs and closes file, then renames its temporary file over
// path. Returns 1 when path now holds everything written to the stream.
// Returns 0 when a write, the sync, the close or the rename failed: the
// temporary file is then removed and path is left as it was. The stream is
// closed in every case.
int quen_atomic_file_commit(FILE* file, const char* path);

// Closes file and removes its temporary file; path is left as it was.
void quen_atomic_file_abandon(FILE* file, const char* path);

#endif  // QUEN_CORE_QUEN_ATOMIC_FILE_H
