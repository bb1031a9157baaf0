// A file of the output directory written so that readers only ever see it
// whole.
//
// The contents go to the one temporary file of the output directory,
// created anew (quen_atomic_file.h: never written through a link planted
// at its name), which commit() flushes to the disk, makes readable for a
// web server (mode 0644, whatever the umask) and moves into place in one
// rename, after which the directory itself is flushed. A file that is not
// committed is removed when the object is destroyed, so a failed run leaves
// the old file (if any) as it was. One object at a time per output
// directory; for the tool's single thread.

#ifndef TOOLS_PUBLISH_OUTPUT_FILE_H
#define TOOLS_PUBLISH_OUTPUT_FILE_H

#include <stddef.h>

#include <string>

class publish_output_file {
 public:
  publish_output_file() = default;
  ~publish_output_file();
  publish_output_file(const publish_output_file&) = delete;
  publish_output_file& operator=(const publish_output_file&) = delete;

  // Creates the temporary file in directory for the final name. Returns 1,
  // or 0 after reporting.
  int open(const std::string& directory, const std::string& name);

  // Appends length bytes. Returns 1, or 0 after reporting.
  int write(const void* bytes, size_t length);

  // Moves the finished file into place (see above). Returns 1, or 0 after
  // reporting, in which case the temporary file is gone and any old file of
  // the final name is unchanged.
  int commit();

 private:
  void abandon();

  int fd_ = -1;
  std::string directory_;
  std::string temporary_path_;
  std::string final_path_;
};

#endif  // TOOLS_PUBLISH_OUTPUT_FILE_H
