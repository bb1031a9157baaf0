/*
 * Implements TempDir and its free file helpers. The constructor creates a unique directory, write
 * builds paths through file() and make_dirs, and the destructor deletes the tree through
 * remove_tree.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quen_test {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR falls back to /tmp like an unset one.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quen_test.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why pattern is then stored as the path.
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  path_ = pattern;
}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
  std::string full = file(relative);
  // file() always inserts a slash, so the parent is found. For example, "a/b.txt" gives path_ +
  // "/a".
  size_t slash = full.rfind('/');
  EXPECT_TRUE(make_dirs(full.substr(0, slash))) << full;
  EXPECT_TRUE(write_file(full, contents)) << full;
  return full;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // An unopened file yields no bytes, so the result is empty.
  out << in.rdbuf();
  return out.str();
}

bool write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Reports the stream state after writing; the file is closed when out is destroyed.
  return static_cast<bool>(out);
}

bool make_dirs(const std::string& path) {
  // Creates each prefix that ends before a slash, and then the whole path. Starting at 1 skips the
  // empty prefix of "/". For example, "/t/a" makes "/t", then "/t/a".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also returned for a plain file, so the final stat checks for a directory.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Errors are ignored and 0 is returned, so nftw goes on with the rest of the tree.
static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void remove_tree(const std::string& path) {
  if (path.empty()) return;
  // FTW_DEPTH gives children before their directory, so remove() finds directories empty. FTW_PHYS
  // removes symlinks themselves rather than their targets. A missing path just makes nftw fail.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> directory_names(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir order is unspecified, so the names are sorted for stable comparisons.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quen_test
