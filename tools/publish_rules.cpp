#include "tools/publish_rules.h"

#include <limits.h>
#include <string.h>

#include "quen_updater/update_protocol.h"

namespace {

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
  if (name[0] == update_manifest_comment_mark) return "a name beginning with '#' reads back as a comment line";
  if (strcmp(name, update_manifest_name) == 0) return "the name is the manifest's own";
  if (update_is_reserved_name(name)) return "the launcher keeps this name for a file of its own";
  if (size < 0 || size > INT_MAX) return "the file is larger than the manifest can state (2147483647 bytes)";
  return nullptr;
}
