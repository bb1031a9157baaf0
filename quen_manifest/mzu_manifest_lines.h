// Reading the manifest and exclude files line by line.
//
// Thread safety: no state; any thread may call.

#ifndef QUEN_MANIFEST_MZU_MANIFEST_LINES_H
#define QUEN_MANIFEST_MZU_MANIFEST_LINES_H

#include <stdio.h>

// Called with each line (without its end); returns 0 to stop the reading.
typedef int (*mzu_manifest_line_function)(void* user, const char* line);

// Opens the file at path (binary) and passes each line, read with fget_line
// into 1024 bytes (longer lines are cut and reported), to take until the
// end of the file or until take returns 0. Returns -1 when the file cannot
// be opened, 0 when take stopped the reading, else 1.
int mzu_for_each_manifest_line(const char* path, mzu_manifest_line_function take, void* user);

// The same for the lines of file, open for reading, which stays the caller's.
int mzu_for_each_line_of(FILE* file, mzu_manifest_line_function take, void* user);

#endif  // QUEN_MANIFEST_MZU_MANIFEST_LINES_H
