// One managed file of a manifest, and the manifest line that describes it.
//
// A manifest line holds three fields: the hash (a word whose first ten
// characters are lower-case hexadecimal digits; an opaque version token of
// the update server), the declared size in bytes (a decimal integer) and
// the file name (the rest of the line, blanks included). The name is
// relative to the download directory, where files are later written and
// run, so a name that could leave that directory or reach the launcher's
// own files there is refused.
//
// Thread safety: an entry belongs to one thread at a time; the functions
// keep no state.

#ifndef QUEN_MANIFEST_MZU_FILE_MANIFEST_ENTRY_H
#define QUEN_MANIFEST_MZU_FILE_MANIFEST_ENTRY_H

#include <stdio.h>

struct Buffer;

class mzu_file_manifest_entry {
 public:
  // All fields null or 0.
  mzu_file_manifest_entry();
  // Frees name and hash, never the successor: lists are freed by their
  // owners, entry by entry.
  ~mzu_file_manifest_entry();
  mzu_file_manifest_entry(const mzu_file_manifest_entry&) = delete;
  mzu_file_manifest_entry& operator=(const mzu_file_manifest_entry&) = delete;

  // Frees the hash and stores a copy of hash (null stays null).
  void update_hash(const char* hash);

  // Writes the entry's manifest line: UPDATE_MANIFEST_LINE_FORMAT
  // (update_protocol.h) of hash, size and name. Returns fprintf's result.
  int write_line(FILE* file) const;

  // Appends the entry's file in directory to path: directory + "/" + name,
  // or the name alone for a null or empty directory.
  void append_local_path(const char* directory, Buffer* path) const;

  char* name;  // owned; relative to the download directory
  char* hash;  // owned
  int size;    // declared size in bytes
  mzu_file_manifest_entry* next;
};

// Frees every entry of the list starting at *list, following the next
// fields, and sets *list to null.
void mzu_free_entry_list(mzu_file_manifest_entry** list);

// The link at the end of the list starting at *list: the place where an
// appended entry goes.
mzu_file_manifest_entry** mzu_entry_list_tail(mzu_file_manifest_entry** list);

// Parses one manifest line (without its line feed). source names the text
// in messages ("file manifest", "downloaded data").
//
// Returns 1 with *out set to a new entry owned by the caller; 1 with *out
// null for a comment ('#' after leading blanks and tabs) or blank line; 0
// with *out null for a syntax error, which is reported (category 16) as
// "Syntax error in " + source + " - <what> for line:" followed by the line
// (escaped, quen_text_escape.h) as a message of its own. <what> is "bad or
// missing hash field", "bad or missing file size" (not an integer,
// negative, or beyond the int range), "missing file name", or "unsafe file
// name (<reason>)" (a name the launcher does not take, for the reason
// update_file_name_refusal gives, update_file_name.h).
int parse_manifest_entry(const char* source, const char* line, mzu_file_manifest_entry** out);

// The fields of a manifest line, pointing into the line: the hash word
// (hash_length characters at hash, at most 5999), the size, and the name
// (the rest of the line, NUL-terminated by it). For a line refused,
// complaint is its <what> (static text), and for an unsafe name, name is
// set and name_refusal is the name rule's reason; both null otherwise.
struct mzu_manifest_fields {
  const char* hash;
  int hash_length;
  int size;
  const char* name;
  const char* complaint;
  const char* name_refusal;
};

// parse_manifest_entry without the copies: the same results and reports,
// with *fields set for an entry line and fields->hash null for a comment or
// blank line (and for a line refused, as said above). The fields are
// valid while line is.
int parse_manifest_fields(const char* source, const char* line, mzu_manifest_fields* fields);

#endif  // QUEN_MANIFEST_MZU_FILE_MANIFEST_ENTRY_H
