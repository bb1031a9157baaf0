/*
 * Holds the local manifest twice over: a singly linked list that owns the entries and fixes their
 * order on save, and a hash table over the same entries keyed by name for lookups. load_file reads
 * a private file line by line through load_line, which parses each line, skips duplicate names and
 * adds the entry to both. update_entry, remove_entry and remove_entries_for_deleted_files change
 * the list and the table together, so a listed entry is in the table and is taken out of it before
 * it is freed. save_file writes the header and then one line per entry, in list order, through an
 * atomic file.
 */
#include "quen_manifest/mzu_file_manifest.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_file_util.h"
#include "quen_core/quen_hash_functions.h"
#include "quen_core/quen_private_file.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_manifest_lines.h"

namespace {

// Hashes shorter than this are reported when saved.
const int kShortHashLength = 20;

// Every header line starts with '#' or is empty, so parse_manifest_entry skips them when the file
// is read back.
const char kHeader[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

// The table stores entry pointers as things and takes names as keys. These casts and the callbacks
// below hash an entry by its name and a key by its text, so a lookup by a name finds the entry
// that holds it.
const mzu_file_manifest_entry* as_entry(const hash_table_thing* thing) {
  return reinterpret_cast<const mzu_file_manifest_entry*>(thing);
}

hash_table_thing* as_thing(mzu_file_manifest_entry* entry) { return reinterpret_cast<hash_table_thing*>(entry); }

const char* as_name(const hash_table_key* key) { return reinterpret_cast<const char*>(key); }

unsigned int hashtable_entry_calc(const hash_table_thing* thing) {
  return calc_string_uint32_hash(as_entry(thing)->name);
}

unsigned int hashtable_string_calc(const hash_table_key* key) { return calc_string_uint32_hash(as_name(key)); }

int hashtable_key_cmp(const hash_table_thing* thing, const hash_table_key* key) {
  return strcmp(as_entry(thing)->name, as_name(key)) == 0 ? 1 : 0;
}

// Where load_file puts the entries it reads.
struct Loader {
  mzu_file_manifest* manifest;
  mzu_file_manifest_entry** tail;
  int count;
};

int load_line(void* user, const char* line) {
  Loader* loader = static_cast<Loader*>(user);
  mzu_file_manifest_entry* entry = nullptr;
  // A syntax error returns 0, which stops the reading and makes load_file return -1. A comment or
  // blank line leaves entry null and is skipped.
  if (!parse_manifest_entry("file manifest", line, &entry)) return 0;
  if (entry == nullptr) return 1;
  // Of two lines for one name the first counts.
  if (loader->manifest->get(entry) != nullptr) {
    delete entry;
    return 1;
  }
  *loader->tail = entry;
  loader->tail = &entry->next;
  loader->manifest->table.add(as_thing(entry));
  ++loader->count;
  return 1;
}

void report_not_private(const char* path, quen_private_file_check check) {
  Buffer message;
  message.append("The manifest file '");
  message.append(path);
  message.append("' is not read: it ");
  message.append(quen_private_file_check_text(check));
  message.append(".");
  library_code_notify(message.text, 16, 1);
}

void report_unsaved(const char* path) {
  library_code_notify_parts("Error in mzu_file_manifest::save_file() - unable to save file '", path, "'.", 16, 1);
}

void report_short_hash(const mzu_file_manifest_entry* entry, int length) {
  char number[16];
  snprintf(number, sizeof(number), "%d", length);
  Buffer message;
  message.append("Error in mzu_file_manifest::save_file(), file '");
  message.append(entry->name);
  message.append("' had short hash len of ");
  message.append(number);
  message.append(".\n");
  library_code_notify(message.text, 32, 1);
}

}  // namespace

mzu_file_manifest::mzu_file_manifest()
    : entries(nullptr), table(hashtable_entry_calc, hashtable_string_calc, hashtable_key_cmp) {}

mzu_file_manifest::~mzu_file_manifest() { mzu_free_entry_list(&entries); }

int mzu_file_manifest::load_file(const char* path) {
  int fd = -1;
  const quen_private_file_check check = quen_open_private_file(path, &fd);
  if (check != quen_private_file_check::ok) {
    // A missing file is not reported; any other failed check is.
    if (check != quen_private_file_check::missing) report_not_private(path, check);
    return -1;
  }
  FILE* file = fdopen(fd, "rb");
  // When fdopen fails the descriptor is still open and must be closed here; once fdopen succeeds,
  // fclose closes it.
  if (file == nullptr) {
    close(fd);
    return -1;
  }
  Loader loader = {this, mzu_entry_list_tail(&entries), 0};
  const int read = mzu_for_each_line_of(file, load_line, &loader);
  fclose(file);
  // mzu_for_each_line_of returns 0 when load_line stopped it, so a bad line makes the whole load
  // return -1, though the entries read before it stay in the list and the table.
  return read == 1 ? loader.count : -1;
}

mzu_file_manifest_entry* mzu_file_manifest::get(const mzu_file_manifest_entry* entry) const {
  if (entry == nullptr || entry->name == nullptr) return nullptr;
  return reinterpret_cast<mzu_file_manifest_entry*>(table.get(reinterpret_cast<const hash_table_key*>(entry->name)));
}

void mzu_file_manifest::update_entry(const mzu_file_manifest_entry* entry) {
  if (entry == nullptr || entry->name == nullptr || entry->hash == nullptr) return;
  mzu_file_manifest_entry* known = get(entry);
  // A new name goes to the front of the list and into the table; a known one is changed in place
  // and keeps its position.
  if (known == nullptr) {
    known = new mzu_file_manifest_entry();
    known->name = quen_string_dup(entry->name);
    known->next = entries;
    entries = known;
    table.add(as_thing(known));
  }
  known->update_hash(entry->hash);
  known->size = entry->size;
}

int mzu_file_manifest::remove_entry(const char* name) {
  // Walking links rather than entries lets the match be unlinked without a separate previous
  // pointer. It leaves the table before the delete, so the table never holds a freed entry.
  for (mzu_file_manifest_entry** link = &entries; name != nullptr && *link != nullptr; link = &(*link)->next) {
    mzu_file_manifest_entry* entry = *link;
    if (strcmp(entry->name, name) != 0) continue;
    *link = entry->next;
    table.remove(as_thing(entry));
    delete entry;
    return 1;
  }
  return 0;
}

int mzu_file_manifest::remove_entries_for_deleted_files(const char* directory) {
  int kept = 0;
  mzu_file_manifest_entry** link = &entries;
  // link advances only past a kept entry. After an unlink, *link already names the successor, so
  // the loop must not step again.
  while (*link != nullptr) {
    mzu_file_manifest_entry* entry = *link;
    Buffer path;
    entry->append_local_path(directory, &path);
    if (quen_filename_is_regular_file(path.text)) {
      ++kept;
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    table.remove(as_thing(entry));
    delete entry;
  }
  return kept;
}

int mzu_file_manifest::save_file(const char* path) {
  FILE* file = quen_atomic_file_open(path, quen_atomic_file_fopen_mode);
  if (file == nullptr) {
    report_unsaved(path);
    return 0;
  }
  fputs(kHeader, file);
  for (const mzu_file_manifest_entry* entry = entries; entry != nullptr; entry = entry->next) {
    int length = static_cast<int>(strlen(entry->hash));
    // A short hash is only reported; the line is written all the same.
    if (length < kShortHashLength) report_short_hash(entry, length);
    entry->write_line(file);
  }
  // Until the commit the old file at path is untouched, so any failure before or at this step
  // leaves it as it was.
  if (!quen_atomic_file_commit(file, path)) {
    report_unsaved(path);
    return 0;
  }
  return 1;
}
