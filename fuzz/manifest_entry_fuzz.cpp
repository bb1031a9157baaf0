// Feeds arbitrary lines to the manifest line parser and checks what every
// accepted entry promises: a checked hash, a size of 0 or more, and a name
// of at most 255 bytes, without control characters, that stays inside the
// download directory.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_manifest/mzu_file_manifest_entry.h"

namespace {

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool has_control(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) return true;
  }
  return false;
}

bool stays_inside(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  std::string component;
  for (const char* p = name;; ++p) {
    if (*p == '\0' || *p == '/' || *p == '\\') {
      if (component == "..") return false;
      if (*p == '\0') return true;
      component.clear();
    } else {
      component += *p;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (disable_library_code_notify(), true);
  (void)quiet;
  std::string line(reinterpret_cast<const char*>(data), size);
  mzu_file_manifest_entry* entry = reinterpret_cast<mzu_file_manifest_entry*>(&entry);
  int result = parse_manifest_entry("fuzz", line.c_str(), &entry);
  if (result == 0 && entry != nullptr) abort();
  if (entry == nullptr) return 0;
  if (entry->hash == nullptr || entry->name == nullptr || entry->name[0] == '\0') abort();
  if (strlen(entry->hash) < 10 || strlen(entry->hash) > 5999) abort();
  for (int i = 0; i < 10; ++i) {
    if (!is_lower_hex_digit(entry->hash[i])) abort();
  }
  if (!stays_inside(entry->name) || has_control(entry->name) || strlen(entry->name) > 255) abort();
  if (entry->size < 0) abort();
  if (strstr(line.c_str(), entry->name) == nullptr) abort();
  delete entry;
  return 0;
}
