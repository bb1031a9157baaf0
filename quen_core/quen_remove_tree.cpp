/*
 * Removes a folder tree by descending through directory descriptors. Each level is opened with
 * O_NOFOLLOW and O_DIRECTORY, and its entries are examined and removed relative to that descriptor
 * with fstatat, openat and unlinkat, so a link found at any name is removed as a link, not
 * followed. remove_entries recurses once per level and reports whether its folder ended empty.
 * quen_remove_tree calls rmdir only when the whole tree below was emptied.
 */
#include "quen_core/quen_remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

const int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes every entry of the open folder fd (fd stays the caller's).
// Returns true when the folder is empty afterwards.
bool remove_entries(int fd, int depth) {
  // A duplicate is listed because closedir closes the descriptor it wraps, while fd is still
  // needed for fstatat and unlinkat and stays the caller's.
  const int listing_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return false;
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return false;
  }
  bool emptied = true;
  while (const struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat info;
    if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = false;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      // unlinkat comes first in the expression so every entry is still tried after a failure;
      // emptied stays false once it is false.
      emptied = unlinkat(fd, name, 0) == 0 && emptied;
      continue;
    }
    // The top folder's entries are at depth 0; a folder met at depth 16 is not opened and counts
    // as a failure, so the levels above it stay too.
    const int child = depth < kQuenRemoveTreeMostDepth ? openat(fd, name, kOpenFolder) : -1;
    if (child < 0) {
      emptied = false;
      continue;
    }
    const bool child_emptied = remove_entries(child, depth + 1);
    close(child);
    // A folder can only be removed after its contents are, so it is unlinked only when the
    // recursion emptied it.
    emptied = child_emptied && unlinkat(fd, name, AT_REMOVEDIR) == 0 && emptied;
  }
  closedir(dir);
  return emptied;
}

}  // namespace

quen_remove_tree_result quen_remove_tree(const char* path) {
  // A trailing slash would make open follow a link at the name.
  std::string folder(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int fd = open(folder.c_str(), kOpenFolder);
  if (fd < 0) return quen_remove_tree_result::not_folder;
  const bool emptied = remove_entries(fd, 0);
  close(fd);
  if (!emptied || rmdir(folder.c_str()) != 0) return quen_remove_tree_result::incomplete;
  return quen_remove_tree_result::removed;
}
