/*
 * Builds, frees and prints manifest entries and parses manifest lines. parse_manifest_fields finds
 * the three fields in place and checks them, calling syntax_error for any refusal.
 * parse_manifest_entry wraps it and copies the fields into a new entry. The list helpers follow
 * the next links, so owners can free a list or append to its end.
 */
#include "quen_manifest/mzu_file_manifest_entry.h"

#include <stdlib.h>
#include <string.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_hex.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_text_escape.h"
#include "quen_manifest/update_file_name.h"
#include "quen_manifest/update_protocol.h"

namespace {

// Characters of a hash that must be lower-case hexadecimal digits.
const int kCheckedHashDigits = 10;

void free_text(char** text) { quen_string_free(const_cast<const char**>(text)); }


// Reports the line refused for complaint (with the name rule's reason
// when there is one) and notes both in *fields. Returns 0.
int syntax_error(const char* source, const char* complaint, const char* line, mzu_manifest_fields* fields,
                 const char* name_refusal = nullptr) {
  // Records the complaint before reporting it, and returns 0 so callers can return its result
  // directly. The line goes out as a second message, escaped.
  fields->complaint = complaint;
  fields->name_refusal = name_refusal;
  Buffer message;
  message.append("Syntax error in ");
  message.append(source);
  message.append(" - ");
  message.append(complaint);
  if (name_refusal) {
    message.append(" (");
    message.append(name_refusal);
    message.append(")");
  }
  message.append(" for line:");
  library_code_notify(message.text, 16, 1);
  library_code_notify(quen_escaped(line).text(), 16, 1);
  return 0;
}

}  // namespace

mzu_file_manifest_entry::mzu_file_manifest_entry() : name(nullptr), hash(nullptr), size(0), next(nullptr) {}

mzu_file_manifest_entry::~mzu_file_manifest_entry() {
  free_text(&name);
  free_text(&hash);
}

void mzu_file_manifest_entry::update_hash(const char* new_hash) {
  free_text(&hash);
  hash = quen_string_dup(new_hash);
}

int mzu_file_manifest_entry::write_line(FILE* file) const {
  return fprintf(file, UPDATE_MANIFEST_LINE_FORMAT, hash, size, name);
}

void mzu_file_manifest_entry::append_local_path(const char* directory, Buffer* path) const {
  if (directory != nullptr && directory[0] != '\0') {
    path->append(directory);
    path->append("/");
  }
  path->append(name);
}

void mzu_free_entry_list(mzu_file_manifest_entry** list) {
  while (*list != nullptr) {
    // next is read before the delete, since the entry is gone afterwards; the destructor frees
    // only name and hash.
    mzu_file_manifest_entry* next = (*list)->next;
    delete *list;
    *list = next;
  }
}

// For an empty list the result is list itself.
mzu_file_manifest_entry** mzu_entry_list_tail(mzu_file_manifest_entry** list) {
  while (*list != nullptr) list = &(*list)->next;
  return list;
}

int parse_manifest_fields(const char* source, const char* line, mzu_manifest_fields* fields) {
  // Clearing every output first means a comment or blank line returns 1 with hash null, which is
  // how callers tell it from an entry line.
  fields->hash = nullptr;
  fields->name = nullptr;
  fields->complaint = nullptr;
  fields->name_refusal = nullptr;
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == update_manifest_comment_mark) return 1;
  // The check cannot run past the end of the line: its NUL is no hex digit and stops the check at
  // that index.
  for (int i = 0; i < kCheckedHashDigits; ++i) {
    if (!quen_is_lower_hex_digit(static_cast<unsigned char>(p[i]))) {
      return syntax_error(source, "bad or missing hash field", line, fields);
    }
  }
  const char* size_word = next_arg(p);
  int size = 0;
  if (size_word == nullptr || !is_int(size_word, &size) || size < 0) {
    return syntax_error(source, "bad or missing file size", line, fields);
  }
  const char* name = next_arg(size_word);
  if (name == nullptr) return syntax_error(source, "missing file name", line, fields);
  fields->name = name;
  if (const char* refusal = update_file_name_refusal(name)) {
    return syntax_error(source, "unsafe file name", line, fields, refusal);
  }
  // hash is set only after every check has passed, so a refused line also leaves it null.
  fields->hash = p;
  // A hash word is cut at 5999 characters, as every text field is.
  const char* hash_end = p;
  while (!quen_ends_word(*hash_end) && hash_end - p < Buffer::kSize - 1) ++hash_end;
  fields->hash_length = static_cast<int>(hash_end - p);
  fields->size = size;
  fields->name = name;
  return 1;
}

int parse_manifest_entry(const char* source, const char* line, mzu_file_manifest_entry** out) {
  *out = nullptr;
  mzu_manifest_fields fields;
  if (!parse_manifest_fields(source, line, &fields)) return 0;
  if (!fields.hash) return 1;
  mzu_file_manifest_entry* entry = new mzu_file_manifest_entry();
  // The copy needs its own NUL, because in the line the hash runs on into the size field.
  entry->hash = static_cast<char*>(malloc(static_cast<size_t>(fields.hash_length) + 1));
  if (entry->hash) {
    memcpy(entry->hash, fields.hash, static_cast<size_t>(fields.hash_length));
    entry->hash[fields.hash_length] = '\0';
  }
  entry->name = quen_string_dup(fields.name);
  entry->size = fields.size;
  *out = entry;
  return 1;
}
