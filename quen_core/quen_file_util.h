// Facts about file names: whether something exists under a name, its type,
// size and modification time, the directory that holds it, and removing a
// file.
//
// All functions follow symbolic links (they use stat), keep no state and
// may be called from any thread.

#ifndef QUEN_CORE_QUEN_FILE_UTIL_H
#define QUEN_CORE_QUEN_FILE_UTIL_H

#include <stdint.h>

#include "quen_core/quen_string.h"

struct quen_file_stat_info {
  int is_directory;     // 1 for a directory, else 0
  int is_regular_file;  // 1 for a regular file, else 0
  int64_t file_size;    // bytes
  int64_t modify_time;  // last modification, whole seconds since the Unix epoch
};

// 1 when something of any type exists under path, else 0.
int quen_filename_in_use(const char* path);

// 1 when path exists and is a directory, else 0.
int quen_filename_is_directory(const char* path);

// 1 when path exists and is a regular file, else 0.
int quen_filename_is_regular_file(const char* path);

// Fills *info from one stat of path and returns 1. Returns 0 without
// touching *info when path does not exist, and 0 with a report (category 4)
// when info is null.
int quen_filename_get_file_info(const char* path, quen_file_stat_info* info);

// Sets *directory to the directory part of path: everything before its
// last '/', "/" when that is the only one, "." when there is none. Returns
// the last component of path (a pointer into path).
const char* quen_split_directory(const char* path, Buffer* directory);

// Removes the file: 0 on success, -1 on failure (as unlink, with errno set).
int quen_file_unlink(const char* path);

#endif  // QUEN_CORE_QUEN_FILE_UTIL_H
