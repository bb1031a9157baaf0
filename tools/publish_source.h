// The client executables of a source directory: its regular files at the
// top level, in the order the manifest lists them. For the tool's single
// thread.

#ifndef TOOLS_PUBLISH_SOURCE_H
#define TOOLS_PUBLISH_SOURCE_H

#include <string>
#include <vector>

struct publish_source_file {
  std::string name;  // relative to the source directory
  long long size;    // bytes, when listed
};

// Fills *files with the regular files directly in directory (symbolic
// links, directories and other kinds are skipped, each with a note on the
// standard error), sorted by name in descending byte order: the name that
// sorts last comes first, so each kind's newest executable (beta builds
// have "beta" in their names) comes before the older ones of its kind.
// Returns 1, or 0 after reporting when the directory cannot be read.
int publish_list_source(const std::string& directory, std::vector<publish_source_file>* files);

#endif  // TOOLS_PUBLISH_SOURCE_H
