#include "quen_core/quen_unique_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include "quen_core/quen_file_util.h"

namespace {

// Names tried before giving up: a taken name is a leftover or a planted
// entry, and a few of those must not stop a download.
const int kAttempts = 64;

const char kEndingCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Appends "." and a random ending to name: 1, or 0 when the system gives
// no random bytes.
int append_random_ending(Buffer* name) {
  unsigned char bytes[quen_unique_file_ending_length];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  char ending[quen_unique_file_ending_length + 2] = ".";
  for (int i = 0; i < quen_unique_file_ending_length; ++i) {
    ending[i + 1] = kEndingCharacters[bytes[i] % (sizeof kEndingCharacters - 1)];
  }
  ending[quen_unique_file_ending_length + 1] = '\0';
  name->append(ending);
  return 1;
}

}  // namespace

int quen_unique_file_create(const char* prefix, int mode, Buffer* path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path->clear();
    path->append(prefix);
    if (!append_random_ending(path)) break;
    int fd = open(path->text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    // Any other failure would fail again under another name.
    if (errno != EEXIST) break;
  }
  int reason = errno;
  path->clear();
  errno = reason;
  return -1;
}

int quen_unique_file_remove_leftovers(const char* prefix) {
  Buffer directory;
  const char* base = quen_split_directory(prefix, &directory);
  DIR* dir = opendir(directory.text);
  if (dir == nullptr) return -1;
  const size_t base_length = strlen(base);
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    bool ours = strncmp(name, base, base_length) == 0 && (name[base_length] == '\0' || name[base_length] == '.');
    if (ours && unlinkat(dirfd(dir), name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}
