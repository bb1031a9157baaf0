/*
 * Keeps the exclude list as a singly linked list of entries that carry only a name. load_file
 * feeds each line of the file to load_line, which appends at the tail, and contains scans the
 * whole list comparing names exactly.
 */
#include "quen_manifest/mzu_exclude_manifest.h"

#include <string.h>

#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_manifest_lines.h"

namespace {

// Where load_file puts the names it reads.
struct Loader {
  mzu_file_manifest_entry** tail;
  int count;
};

int load_line(void* user, const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '\0' || *line == '#') return 1;
  Loader* loader = static_cast<Loader*>(user);
  mzu_file_manifest_entry* entry = new mzu_file_manifest_entry();
  entry->name = quen_string_dup(line);
  *loader->tail = entry;
  loader->tail = &entry->next;
  ++loader->count;
  return 1;
}

}  // namespace

mzu_exclude_manifest::mzu_exclude_manifest() : entries(nullptr) {}

mzu_exclude_manifest::~mzu_exclude_manifest() { mzu_free_entry_list(&entries); }

int mzu_exclude_manifest::load_file(const char* path) {
  // Starting from the current tail lets a second load append after the names already held.
  // load_line never stops the reading, so -1 comes only from a failed open.
  Loader loader = {mzu_entry_list_tail(&entries), 0};
  return mzu_for_each_manifest_line(path, load_line, &loader) < 0 ? -1 : loader.count;
}

int mzu_exclude_manifest::contains(const mzu_file_manifest_entry* entry) const {
  if (entry == nullptr || entry->name == nullptr) return 0;
  for (const mzu_file_manifest_entry* e = entries; e != nullptr; e = e->next) {
    if (strcmp(e->name, entry->name) == 0) return 1;
  }
  return 0;
}
