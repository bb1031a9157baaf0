#include "tools/publish_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_fd_write.h"
#include "tools/publish_report.h"

namespace {

// The one temporary file of the output directory. A name with a blank is
// never published, so it cannot meet a published file; the fixed prefix
// keeps it within the name limit whatever the final name's length.
const char kTemporaryName[] = ".tessel_publish temporary";

// What a web server needs: readable by everybody, whatever the umask.
const int kPublishedMode = 0644;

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
  temporary_path_ = directory + "/" + kTemporaryName;
  fd_ = quen_atomic_file_create(temporary_path_.c_str(), kPublishedMode);
  if (fd_ < 0) {
    publish_report_errno("cannot create a temporary file in '%s'", directory.c_str());
    return 0;
  }
  return 1;
}

int publish_output_file::write(const void* bytes, size_t length) {
  if (fd_ < 0) return 0;
  if (quen_write_all(fd_, bytes, length)) return 1;
  publish_report_errno("cannot write '%s'", final_path_.c_str());
  abandon();
  return 0;
}

int publish_output_file::commit() {
  if (fd_ < 0) return 0;
  if (fchmod(fd_, kPublishedMode) != 0 || fsync(fd_) != 0) {
    publish_report_errno("cannot finish '%s'", final_path_.c_str());
    abandon();
    return 0;
  }
  int closed = close(fd_);
  fd_ = -1;
  int moved = closed == 0 ? quen_atomic_file_move_into_place(temporary_path_.c_str(), final_path_.c_str()) : 0;
  if (moved == 0) {
    publish_report_errno("cannot move '%s' into place as '%s'", temporary_path_.c_str(), final_path_.c_str());
    unlink(temporary_path_.c_str());
    return 0;
  }
  if (moved < 0) {
    publish_report_errno("cannot flush directory '%s'", directory_.c_str());
    return 0;
  }
  return 1;
}
