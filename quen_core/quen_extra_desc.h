// Record lists: extra_desc records, their pool, and their text file formats.
//
// An extra_desc carries three numbers and up to three texts (S, L and A) and
// links to the next record of its list; a list is a pointer to its first
// record, null when empty. Records come from a process-wide memory pool;
// their texts are heap strings they own (quen_string_dup/quen_string_free).
//
// Record list format (save_extra_list, fget_extra_list):
//   #E n1 n2 n3      starts a record
//   #A text          to the end of the line
//   #S text          to the end of the line
//   #L text;         may span lines, ended by ';'
//   #end             ends the list
// Within one record the tags come in the order E, A, S, L, each at most
// once; a tag that cannot continue the current record starts a new one.
//
// User-entered string list format (fget_user_entered_string_list): pairs of
// a line starting with '#' (the rest is the S text) and a text ended by '~'
// (the L text, see fget_tilde_string), closed by a line "#END" (any case).
//
// The bounded line readers these formats are built on are in
// quen_line_reader.h, included here.
//
// Thread safety: the record pool is not locked; records are taken and freed
// by one thread at a time (the launcher does so on its main thread only).

#ifndef QUEN_CORE_QUEN_EXTRA_DESC_H
#define QUEN_CORE_QUEN_EXTRA_DESC_H

#include <stdio.h>

#include "quen_core/quen_line_reader.h"

struct extra_desc {
  int number1;
  int number2;
  int number3;
  const char* s_text;  // owned heap string or null
  const char* l_text;  // owned heap string or null
  const char* a_text;  // owned heap string or null
  extra_desc* next;    // next record of the list, or null
};

// A record from the pool with every field zero or null. Never null.
extra_desc* get_extra_struct();

// Frees the record's three texts and returns it to the pool. Null is
// ignored.
void free_extra_struct(extra_desc* record);

// Frees every record of *list; *list becomes null.
void free_string_list(extra_desc** list);

// Frees *dest, then fills it with copies of the records of source in order
// (texts duplicated, numbers copied). Returns the new *dest.
extra_desc* copy_string_list(extra_desc** dest, const extra_desc* source);

// Appends record after the last record of *list (record->next is left as
// it is). A null list pointer does nothing.
void add_extra_desc_to_list_tail(extra_desc** list, extra_desc* record);

// Writes the list in the record list format, ending with "#end". A record
// without texts is written as its "#E" line; a record with a text gets an
// "#E" line only when a number is non-zero. Each text is written up to the
// first character that would end its field early (a line end for A and S,
// ';' for L), so that the file always reads back as the same records.
void save_extra_list(FILE* file, const extra_desc* list);

// Frees *list and reads records until "#end" (any case) or the end of the
// file. An unknown tag is reported (category 2), passed to
// post_file_load_anomaly and ends the reading; the records before it are
// kept. Returns the number of records read.
int fget_extra_list(FILE* file, extra_desc** list);

// Frees *list and reads the user-entered format into it. Returns the
// number of records read.
int fget_user_entered_string_list(FILE* file, extra_desc** list);

#endif  // QUEN_CORE_QUEN_EXTRA_DESC_H
