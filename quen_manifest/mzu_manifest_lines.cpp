/*
 * Reads a manifest or exclude file line by line into a 1024-byte buffer and hands each line to a
 * callback, stopping early when the callback returns 0.
 */
#include "quen_manifest/mzu_manifest_lines.h"

#include <stdio.h>

#include "quen_core/quen_line_reader.h"

namespace {

const int kLineSize = 1024;

}  // namespace

int mzu_for_each_manifest_line(const char* path, mzu_manifest_line_function take, void* user) {
  FILE* file = fopen(path, "rbe");
  if (file == nullptr) return -1;
  const int result = mzu_for_each_line_of(file, take, user);
  fclose(file);
  return result;
}

int mzu_for_each_line_of(FILE* file, mzu_manifest_line_function take, void* user) {
  char line[kLineSize];
  while (fget_line(file, line, kLineSize) > 0) {
    if (!take(user, line)) return 0;
  }
  return 1;
}
