/*
 * Decides, from identities taken with fstat, whether the boot may reuse the early check's hashing,
 * must wait for it, or must check the file itself. launcher_identity_of reads an identity from a
 * descriptor, and launcher_file_unchanged compares two of them field by field.
 * launcher_early_use_for first matches the work to the client and to the file now at its path, and
 * only then looks at the work's phase and at the descriptor's current identity.
 */
#include "launcher_core/launcher_early_verdict.h"

#include <sys/stat.h>

namespace {

// Both fields must match exactly, so a change of a single nanosecond counts as a change.
bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file(const launcher_file_identity& a, const launcher_file_identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

bool launcher_file_unchanged(const launcher_file_identity& before, const launcher_file_identity& now) {
  return same_file(before, now) && before.size == now.size && same_time(before.modified, now.modified) &&
         same_time(before.changed, now.changed);
}

bool launcher_identity_of(int fd, launcher_file_identity* identity) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  identity->device = info.st_dev;
  identity->inode = info.st_ino;
  identity->size = info.st_size;
  identity->modified = info.st_mtim;
  identity->changed = info.st_ctim;
  return true;
}

launcher_early_use launcher_early_use_for(const launcher_early_work& work, const char* name, const char* hash,
                                          const launcher_file_identity& at_path,
                                          const launcher_file_identity& work_now) {
  // Name and hash are compared by content as std::string against the C strings; a different inode
  // at the path means a different file, whatever its bytes.
  if (work.phase == launcher_early_phase::none || work.name != name || work.hash != hash ||
      !same_file(work.identity, at_path)) {
    return launcher_early_use::check;
  }
  // Work still hashing this file is waited for without looking at work_now.
  if (work.phase == launcher_early_phase::hashing) return launcher_early_use::wait;
  // Passed work is taken only when nothing differs, e.g. a write since the hashing began has moved
  // the change time, so the file is checked again.
  return launcher_file_unchanged(work.identity, work_now) ? launcher_early_use::take : launcher_early_use::check;
}
