#include "tools/publish_rules.h"

#include <limits.h>
#include <string.h>

const char publish_manifest_name[] = "manifest_macos_executables.txt.gz";

namespace {

// Files the launcher keeps beside the executables it downloads: the local
// manifest, the download in progress and the updater lock.
const char* const kLauncherNames[] = {"update_manifest.lst", "download.tmp", "lock.tmp"};

bool has_blank_or_control(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c == 127) return true;
  }
  return false;
}

}  // namespace

const char* publish_refusal(const char* name, long long size) {
  size_t length = strlen(name);
  if (length == 0) return "the name is empty";
  if (length > static_cast<size_t>(kPublishMostNameBytes)) return "the name is longer than 255 bytes";
  if (strchr(name, '/') != nullptr) return "the name holds a '/'";
  if (strstr(name, "..") != nullptr) return "the name holds '..'";
  if (has_blank_or_control(name)) return "the name holds a blank or a control character";
  if (name[0] == '#') return "a name beginning with '#' reads back as a comment line";
  if (strcmp(name, publish_manifest_name) == 0) return "the name is the manifest's own";
  for (const char* reserved : kLauncherNames) {
    if (strcmp(name, reserved) == 0) return "the launcher keeps this name for a file of its own";
  }
  if (size < 0 || size > INT_MAX) return "the file is larger than the manifest can state (2147483647 bytes)";
  return nullptr;
}
