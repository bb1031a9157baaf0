/*
 * Wraps a tmpfs mount, statvfs and umount2. The constructor records whether the mount succeeded,
 * and every other call checks mounted_ before touching the directory.
 */
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "tests/support/temp_dir.h"

namespace quen_test {

SmallDisk::SmallDisk(const std::string& dir, int kib) : dir_(dir), mounted_(false) {
  // For kib 64, options are "size=64k,mode=0700".
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
  mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy detach, so files still open there do not make it fail.
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill_leaving(const std::string& name, long long free_bytes) const {
  struct statvfs info;
  if (!mounted_ || statvfs(dir_.c_str(), &info) != 0) return false;
  // Bytes free to unprivileged writers, for example 16 blocks of 4096 is 65536. With free_bytes
  // 4096, the file gets 61440 bytes.
  const long long available = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
  if (available < free_bytes) return false;
  return write_file(dir_ + "/" + name, std::string(static_cast<size_t>(available - free_bytes), 'f'));
}

bool SmallDisk::make_read_only() const {
  // Remounts the mounted tmpfs in place, passing no options string.
  return mounted_ && mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

}  // namespace quen_test
