#include "quen_manifest/mzu_manifest_lines.h"

#include <stdio.h>

#include "quen_core/quen_line_reader.h"

namespace {

const int kLineSize = 1024;

}  // namespace

int mzu_for_each_manifest_line(const char* path, mzu_manifest_line_function take, void* user) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return -1;
  int result = 1;
  char line[kLineSize];
  while (result == 1 && fget_line(file, line, kLineSize) > 0) {
    if (!take(user, line)) result = 0;
  }
  fclose(file);
  return result;
}
