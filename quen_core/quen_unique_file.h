// Temporary files of unique names beside a fixed prefix path.
//
// A writer that may have several files in progress, or that must never
// share one with another writer, gives each its own name: prefix + "." +
// a random ending. Each is created new with O_CREAT | O_EXCL | O_NOFOLLOW,
// so nothing is ever written through a link or into a file that was there
// before. Files a crashed run left behind are removed by name, with
// unlink, which never follows a link.
//
// No messages are written: callers report failures in their own words,
// with errno as the failing call left it.
//
// Thread safety: no shared state; any thread may call.

#ifndef QUEN_CORE_QUEN_UNIQUE_FILE_H
#define QUEN_CORE_QUEN_UNIQUE_FILE_H

#include "quen_core/quen_string.h"

// Characters of the random ending of a unique name.
const int quen_unique_file_ending_length = 8;

// Creates a file named prefix + "." + quen_unique_file_ending_length
// random lower-case letters and digits, open for reading and writing
// (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC) with mode (reduced
// by the umask). A name that is taken is passed over for another ending,
// some dozens of times at most. Returns the descriptor, owned by the
// caller, and sets *path to the file's path; returns -1 when no file could
// be created (*path is then empty).
int quen_unique_file_create(const char* prefix, int mode, Buffer* path);

// Removes, without following links, prefix itself and every entry of the
// directory holding prefix whose name is prefix's last component + "." +
// anything: the files quen_unique_file_create made there. Directories are
// left alone. Returns the number of entries removed, or -1 when the
// directory cannot be read.
int quen_unique_file_remove_leftovers(const char* prefix);

#endif  // QUEN_CORE_QUEN_UNIQUE_FILE_H
