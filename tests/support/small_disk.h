// A small disk for tests of a full one: a tmpfs of a few KiB mounted over a
// directory of the test.
//
// Mounting needs root (CAP_SYS_ADMIN); without it mounted() is false and
// the test skips with a message. The mount is visible to child processes
// the test starts afterwards. Use from one thread; destroy it before the
// TempDir that holds the directory.

#ifndef TESTS_SUPPORT_SMALL_DISK_H
#define TESTS_SUPPORT_SMALL_DISK_H

#include <string>

namespace quen_test {

class SmallDisk {
 public:
  // Mounts a tmpfs of kib KiB (mode 0700) over dir, which must exist.
  SmallDisk(const std::string& dir, int kib);
  // Detaches the mount (what it held is gone with it).
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Writes the file name in the directory so large that free_bytes (whole
  // pages) stay free. Returns false when that cannot be done.
  bool fill_leaving(const std::string& name, long long free_bytes) const;

  // Makes the file system read-only (for root too). Returns false when
  // that cannot be done.
  bool make_read_only() const;

 private:
  std::string dir_;
  bool mounted_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_SMALL_DISK_H
