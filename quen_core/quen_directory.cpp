#include "quen_core/quen_directory.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_notify.h"
#include "quen_core/quen_string.h"

namespace {

// Longest path component used; further characters are dropped.
const int kMaxComponent = Buffer::kSize - 2;

const char kTestFileName[] = "xx-rw-test.qqq";

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int quen_recursive_mkdir(const char* path, int mode, Buffer* errors) {
  if (path == nullptr) {
    library_code_notify("Error in quen_recursive_mkdir(), NULL path.", 4, 1);
    return 0;
  }
  Buffer prefix;
  const char* p = path;
  if (is_separator(*p)) {
    prefix.append("/");
    ++p;
  }
  char component[kMaxComponent + 1];
  int length = 0;
  for (;; ++p) {
    if (*p == '\0') return 1;
    if (!is_separator(*p)) {
      if (length < kMaxComponent) component[length++] = *p;
      continue;
    }
    if (length == 0) continue;
    component[length] = '\0';
    length = 0;
    prefix.append(component);
    if (mkdir(prefix.text, static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      if (errors != nullptr) errors->append(prefix.text);
      return 0;
    }
    prefix.append("/");
  }
}

int quen_create_and_check_writeable_directory(const char* directory, int /*mode*/, Buffer* errors) {
  if (directory == nullptr) {
    library_code_notify("Error in quen_create_and_check_writeable_directory(), NULL path.", 4, 1);
    return 0;
  }
  Buffer path;
  if (directory[0] != '\0') {
    path.append(directory);
    path.append("/");
    if (!quen_recursive_mkdir(path.text, 0700, errors)) return 0;
  }
  path.append(kTestFileName);
  FILE* file = fopen(path.text, "wb");
  if (file == nullptr) {
    if (errors != nullptr) errors->append(path.text);
    return 0;
  }
  fclose(file);
  unlink(path.text);
  return 1;
}
