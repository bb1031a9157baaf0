#include "quen_core/quen_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_notify.h"
#include "quen_core/quen_string.h"

namespace {

// Longest path component used; further characters are dropped.
const int kMaxComponent = Buffer::kSize - 2;

// The mode a private directory is given, and the bits that make one open.
const mode_t kPrivateMode = 0700;
const mode_t kOpenBits = S_IWGRP | S_IWOTH;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Copies path into name without trailing slashes; "." for the empty path.
void name_without_trailing_slashes(const char* path, Buffer* name) {
  name->append(path[0] != '\0' ? path : ".");
  while (name->length > 1 && name->length < Buffer::kSize && name->text[name->length - 1] == '/') {
    name->text[--name->length] = '\0';
  }
}

quen_directory_occupant classify(const struct stat& info) {
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return quen_directory_foreign;
  return (info.st_mode & kOpenBits) != 0 ? quen_directory_open : quen_directory_private;
}

// Sets the directory at name, one of ours that group or others may write,
// to mode 0700. It is opened without following a link and looked at again
// through the descriptor, so what is changed is what was looked at.
bool repair(const char* name) {
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool repaired = fstat(fd, &info) == 0 && classify(info) != quen_directory_foreign && fchmod(fd, kPrivateMode) == 0;
  close(fd);
  if (repaired) {
    library_code_notify_parts("Warning in quen_create_private_directory(), directory '", name,
                              "' was writable by other users; its mode is now 0700.", 2, 1);
  }
  return repaired;
}

// True when the directory at name, looked at without following a link,
// belongs to this user or root and is not writable by group or others
// unless it is sticky.
bool ancestor_private(const char* name) {
  struct stat info;
  if (lstat(name, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & kOpenBits) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// Cuts name back to its parent directory's name ("/" stays "/"); false when
// there is no parent left.
bool cut_to_parent(Buffer* name) {
  char* slash = strrchr(name->text, '/');
  if (slash == nullptr || (slash == name->text && name->length == 1)) return false;
  name->length = slash == name->text ? 1 : static_cast<int>(slash - name->text);
  name->text[name->length] = '\0';
  return true;
}

// Creates the test file in the directory path (with its trailing slash, or
// empty) and removes it again; an entry already at its name is removed
// first. Appends the test file's path to *errors on failure.
int check_writeable(Buffer* path, Buffer* errors) {
  path->append(quen_directory_probe_name);
  int fd = open(path->text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST && unlink(path->text) == 0) {
    fd = open(path->text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    if (errors != nullptr) errors->append(path->text);
    return 0;
  }
  close(fd);
  unlink(path->text);
  return 1;
}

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

quen_directory_occupant quen_look_at_directory(const char* path) {
  Buffer name;
  name_without_trailing_slashes(path, &name);
  struct stat info;
  if (lstat(name.text, &info) != 0) return errno == ENOENT ? quen_directory_missing : quen_directory_foreign;
  return classify(info);
}

const char* quen_directory_distrust_text(quen_directory_occupant occupant) {
  switch (occupant) {
    case quen_directory_open:
      return "could be written by other users";
    case quen_directory_foreign:
      return "is not a folder of this user's";
    case quen_directory_missing:
    case quen_directory_private:
      break;
  }
  return nullptr;
}

bool quen_directory_ancestors_private(const char* path) {
  if (path == nullptr) return false;
  Buffer name;
  if (path[0] != '/') {
    char working[PATH_MAX];
    if (getcwd(working, sizeof(working)) == nullptr) return false;
    name.append(working);
    name.append("/");
  }
  name.append(path);
  while (name.length > 1 && name.text[name.length - 1] == '/') name.text[--name.length] = '\0';
  // The deepest directory above path that exists, its links resolved.
  char resolved[PATH_MAX];
  for (;;) {
    if (!cut_to_parent(&name)) return false;
    if (realpath(name.text, resolved) != nullptr) break;
    if (errno != ENOENT) return false;
  }
  Buffer ancestor;
  ancestor.append(resolved);
  do {
    if (!ancestor_private(ancestor.text)) return false;
  } while (cut_to_parent(&ancestor));
  return true;
}

int quen_create_private_directory(const char* directory, Buffer* errors) {
  if (directory == nullptr) {
    library_code_notify("Error in quen_create_private_directory(), NULL path.", 4, 1);
    return 0;
  }
  Buffer path;
  path.append(directory);
  path.append("/");
  if (!quen_recursive_mkdir(path.text, kPrivateMode, errors)) return 0;
  Buffer name;
  name_without_trailing_slashes(directory, &name);
  quen_directory_occupant occupant = quen_look_at_directory(name.text);
  if (occupant == quen_directory_private || (occupant == quen_directory_open && repair(name.text))) return 1;
  if (errors != nullptr) errors->append(directory);
  return 0;
}

int quen_create_and_check_writeable_directory(const char* directory, int /*mode*/, Buffer* errors) {
  if (directory == nullptr) {
    library_code_notify("Error in quen_create_and_check_writeable_directory(), NULL path.", 4, 1);
    return 0;
  }
  Buffer path;
  if (directory[0] != '\0') {
    if (!quen_create_private_directory(directory, errors)) return 0;
    path.append(directory);
    path.append("/");
  }
  return check_writeable(&path, errors);
}
