/*
 * Lists the top-level regular files of a source directory with their sizes, newest-sorting names
 * first. Each entry is examined without following links; anything not a regular file is skipped
 * with a note. Listing stops at the first entry that cannot be examined, but the files gathered so
 * far are still sorted and kept.
 */
#include "tools/publish_source.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "tools/publish_report.h"

int publish_list_source(const std::string& directory, std::vector<publish_source_file>* files) {
  files->clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    publish_report_errno("cannot open source directory '%s'", directory.c_str());
    return 0;
  }
  int ok = 1;
  for (;;) {
    // readdir returns null both at the end and on error, so only a nonzero errno set by the call
    // tells them apart.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        publish_report_errno("cannot read source directory '%s'", directory.c_str());
        ok = 0;
      }
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    struct stat info;
    // Not following links makes a symbolic link fail the regular-file test below and get skipped.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      publish_report_errno("cannot examine '%s' in '%s'", publish_printable(entry->d_name).c_str(),
                           directory.c_str());
      ok = 0;
      break;
    }
    if (!S_ISREG(info.st_mode)) {
      publish_report("skipping '%s': not a regular file", publish_printable(entry->d_name).c_str());
      continue;
    }
    files->push_back({entry->d_name, static_cast<long long>(info.st_size)});
  }
  closedir(dir);
  // Byte order descending: "b2" comes before "b10", since '2' sorts above '1'.
  std::sort(files->begin(), files->end(),
            [](const publish_source_file& a, const publish_source_file& b) { return a.name > b.name; });
  return ok;
}
