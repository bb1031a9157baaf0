/*
 * Decides whether a file of a given name and size may be published for a target. The launcher's
 * own name rule is tried first, then the tool's checks in a fixed order, and the first reason
 * found is returned.
 */
#include "tools/publish_rules.h"

#include <limits.h>
#include <string.h>

#include "quen_manifest/update_protocol.h"

const char* publish_refusal(const char* name, long long size, const publish_target& target) {
  const char* launcher_refusal = target.name_refusal(name);
  if (launcher_refusal != nullptr) return launcher_refusal;
  if (strchr(name, '/') != nullptr) return "the name holds a '/'";
  if (strstr(name, "..") != nullptr) return "the name holds '..'";
  if (strchr(name, ' ') != nullptr) return "the name holds a blank";
  if (name[0] == update_manifest_comment_mark) return "a name beginning with '#' reads back as a comment line";
  // A size of 2147483647 still passes; one byte more, or a negative size, is refused.
  if (size < 0 || size > INT_MAX) return "the file is larger than the manifest can state (2147483647 bytes)";
  return nullptr;
}
