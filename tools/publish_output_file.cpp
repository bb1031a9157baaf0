#include "tools/publish_output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/publish_report.h"

namespace {

// Flushes the directory, so that a rename in it survives a crash.
int sync_directory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    publish_report_errno("cannot flush directory '%s'", directory.c_str());
    if (fd >= 0) close(fd);
    return 0;
  }
  close(fd);
  return 1;
}

}  // namespace

publish_output_file::~publish_output_file() { abandon(); }

void publish_output_file::abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temporary_path_.c_str());
}

int publish_output_file::open(const std::string& directory, const std::string& name) {
  abandon();
  directory_ = directory;
  final_path_ = directory + "/" + name;
  // A fixed short prefix keeps the temporary name within the name limit
  // whatever the final name's length.
  std::string pattern = directory + "/.tessel_publish-XXXXXX";
  fd_ = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd_ < 0) {
    publish_report_errno("cannot create a temporary file in '%s'", directory.c_str());
    return 0;
  }
  temporary_path_ = pattern;
  return 1;
}

int publish_output_file::write(const void* bytes, size_t length) {
  if (fd_ < 0) return 0;
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t written = ::write(fd_, p, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      publish_report_errno("cannot write '%s'", final_path_.c_str());
      abandon();
      return 0;
    }
    p += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int publish_output_file::commit() {
  if (fd_ < 0) return 0;
  if (fchmod(fd_, 0644) != 0 || fsync(fd_) != 0) {
    publish_report_errno("cannot finish '%s'", final_path_.c_str());
    abandon();
    return 0;
  }
  int closed = close(fd_);
  fd_ = -1;
  if (closed != 0 || rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    publish_report_errno("cannot move '%s' into place as '%s'", temporary_path_.c_str(), final_path_.c_str());
    unlink(temporary_path_.c_str());
    return 0;
  }
  return sync_directory(directory_);
}
