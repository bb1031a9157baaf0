// Temporary directories and files for tests.
//
// A TempDir is a fresh directory below $TMPDIR (or /tmp) that is removed with
// everything in it when the object is destroyed. Use from one thread.

#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <vector>

namespace quen_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path, without a trailing slash.
  const std::string& path() const { return path_; }

  // path() + "/" + relative.
  std::string file(const std::string& relative) const;

  // Writes contents to the file at relative (creating its parent
  // directories) and returns its full path. Fails the test on error.
  std::string write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Writes contents to path, replacing the file. Returns false on error.
bool write_file(const std::string& path, const std::string& contents);

// Creates path and its missing parents with mode 0755. Returns false on error.
bool make_dirs(const std::string& path);

// Removes path and everything below it; a missing path is not an error.
void remove_tree(const std::string& path);

// The names of the entries of directory path ("." and ".." left out),
// sorted; empty when it cannot be read.
std::vector<std::string> directory_names(const std::string& path);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TEMP_DIR_H
