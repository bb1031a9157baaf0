/*
 * Checks a manifest name against the launcher's rules in a fixed order: length, control bytes,
 * absolute start, each component, then the first component against patch and reserved names. The
 * first rule broken gives the reason.
 */
#include "quen_manifest/update_file_name.h"

#include <string.h>

#include "quen_manifest/update_protocol.h"

namespace {

const char kOwnFile[] = "the launcher keeps this name for a file of its own";

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_control(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// True when the component of length bytes at start is empty, "." or "..".
bool is_bad_component(const char* start, size_t length) {
  // Length 1 matches only "." and length 2 only "..", so ".x" and "..a" pass.
  return length == 0 || (length <= 2 && strncmp(start, "..", length) == 0);
}

}  // namespace

const char* update_file_name_refusal(const char* name) {
  size_t length = strlen(name);
  if (length == 0) return "the name is empty";
  if (length > static_cast<size_t>(update_most_name_bytes)) return "the name is longer than 255 bytes";
  for (const char* p = name; *p != '\0'; ++p) {
    if (is_control(*p)) return "the name holds a control character";
  }
  if (is_separator(name[0])) return "the name is absolute";
  const char* first_end = nullptr;
  // Each pass measures one component, up to a separator or the end of the name; "a//b" and "a/"
  // fail on their empty component.
  for (const char* component = name;;) {
    const char* end = component;
    while (*end != '\0' && !is_separator(*end)) ++end;
    if (is_bad_component(component, static_cast<size_t>(end - component))) {
      return "the name has an empty, '.' or '..' component";
    }
    if (first_end == nullptr) first_end = end;
    if (*end == '\0') break;
    component = end + 1;
  }
  // The first component fits, because the whole name has at most update_most_name_bytes bytes, as
  // checked above.
  char first[update_most_name_bytes + 1];
  memcpy(first, name, static_cast<size_t>(first_end - name));
  first[first_end - name] = '\0';
  if (update_is_patch_name(first)) return "the name is kept for patch files";
  if (update_is_reserved_name(first)) return kOwnFile;
  return nullptr;
}

const char* update_launcher_build_name_refusal(const char* name) {
  const char* refusal = update_file_name_refusal(name);
  if (refusal != nullptr) return refusal;
  // This runs after the general rule, so a name that reaches it is already one relative path of
  // allowed components.
  if (strpbrk(name, "/\\") != nullptr) return "a launcher build's name is one file name, without '/' or '\\'";
  if (update_is_launcher_folder_name(name)) return kOwnFile;
  return nullptr;
}
