// Record lists: extra_desc records, their pool, and their text file formats.

#include "quen_core/quen_extra_desc.h"

#include <string.h>

#include "quen_core/quen_memory_pool.h"
#include "quen_core/quen_notify.h"
#include "quen_core/quen_number_array.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"

namespace {

const int kCategoryWarning = 2;
// Room for one tag or text of a record list: 16383 characters.
const int kRecordTextSize = 16384;

quen_memory_pool<extra_desc> extra_desc_pool("struct extra_desc", 65536);

// Where the tags of a record stand in their order E, A, S, L.
enum RecordPart { kNone, kPartE, kPartA, kPartS, kPartL };

// Builds a list in order, keeping its tail.
class ListBuilder {
 public:
  // tail_ always points at the null link where the next record goes, starting at the list head
  // itself.
  explicit ListBuilder(extra_desc** list) : tail_(list) {}

  extra_desc* append() {
    // The pooled record comes zeroed, so its next is already null and the list stays terminated
    // after each append.
    extra_desc* record = get_extra_struct();
    *tail_ = record;
    tail_ = &record->next;
    return record;
  }

 private:
  extra_desc** tail_;
};

// Replaces an owned text with a copy of text.
void set_text(const char** slot, const char* text) {
  // Any text already in the slot is freed before the copy takes its place.
  quen_string_free(slot);
  *slot = quen_string_dup(text);
}

// Writes "#<tag> " and text up to the first of stop_chars, then end.
void write_text_field(FILE* file, char tag, const char* text, const char* stop_chars, const char* end) {
  // strcspn gives the length up to the first stop character, and %.*s prints only that much; for
  // an L text "ab;cd" the line written is "#L ab;".
  fprintf(file, "#%c %.*s%s", tag, static_cast<int>(strcspn(text, stop_chars)), text, end);
}

void report_invalid_tag(const char* tag) {
  library_code_notify_parts("Error in fget_extra_list(), invalid tag '", tag, "' found.", kCategoryWarning, 0);
  post_file_load_anomaly();
}

}  // namespace

extra_desc* get_extra_struct() { return extra_desc_pool.take(); }

void free_extra_struct(extra_desc* record) {
  if (!record) return;
  quen_string_free(&record->s_text);
  quen_string_free(&record->l_text);
  quen_string_free(&record->a_text);
  extra_desc_pool.give_back(record);
}

void free_string_list(extra_desc** list) {
  if (!list) return;
  // Each record is unlinked before it is freed, so *list never points at a freed record.
  while (extra_desc* record = *list) {
    *list = record->next;
    free_extra_struct(record);
  }
}

extra_desc* copy_string_list(extra_desc** dest, const extra_desc* source) {
  if (!dest) return nullptr;
  // The old contents are freed before copying, so dest ends up holding only the copies.
  free_string_list(dest);
  ListBuilder copies(dest);
  for (const extra_desc* record = source; record; record = record->next) {
    extra_desc* copy = copies.append();
    copy->number1 = record->number1;
    copy->number2 = record->number2;
    copy->number3 = record->number3;
    copy->s_text = quen_string_dup(record->s_text);
    copy->l_text = quen_string_dup(record->l_text);
    copy->a_text = quen_string_dup(record->a_text);
  }
  return *dest;
}

void add_extra_desc_to_list_tail(extra_desc** list, extra_desc* record) {
  // Walks to the final null link, so each append costs a pass over the whole list.
  if (!list) return;
  while (*list) list = &(*list)->next;
  *list = record;
}

void save_extra_list(FILE* file, const extra_desc* list) {
  if (!file) return;
  for (const extra_desc* record = list; record; record = record->next) {
    bool has_text = record->a_text || record->s_text || record->l_text;
    bool has_number = record->number1 || record->number2 || record->number3;
    // Example: a record with only an S text and numbers 0 0 0 writes just its "#S" line; on
    // reading, that S tag starts a fresh zeroed record, so the numbers come back as 0 anyway.
    if (!has_text || has_number) fprintf(file, "#E %d %d %d\n", record->number1, record->number2, record->number3);
    if (record->a_text) write_text_field(file, 'A', record->a_text, "\r\n", "\n");
    if (record->s_text) write_text_field(file, 'S', record->s_text, "\r\n", "\n");
    if (record->l_text) write_text_field(file, 'L', record->l_text, ";", ";\n");
  }
  fprintf(file, "#end\n");
}

int fget_extra_list(FILE* file, extra_desc** list) {
  if (!list) return 0;
  free_string_list(list);
  if (!file) return 0;
  ListBuilder records(list);
  extra_desc* record = nullptr;
  RecordPart part = kNone;
  int count = 0;
  char text[kRecordTextSize];
  // Reading stops at an "end" tag or when fget_tag returns false; the same buffer holds the tag
  // and is then reused for its text.
  while (fget_tag(file, text, sizeof text) && !wordcmp(text, "end")) {
    RecordPart tag_part;
    switch (text[0]) {
      case 'E':
        tag_part = kPartE;
        break;
      case 'A':
        tag_part = kPartA;
        break;
      case 'S':
        tag_part = kPartS;
        break;
      case 'L':
        tag_part = kPartL;
        break;
      default:
        report_invalid_tag(text);
        return count;
    }
    // A tag starts a new record when none is open or when it does not come later in the order E,
    // A, S, L: "#E", "#S", "#A" give two records, since A is not after S.
    if (part == kNone || part >= tag_part) {
      record = records.append();
      ++count;
    }
    part = tag_part;
    if (tag_part == kPartE) {
      fblock numbers;
      fget_block(file, &numbers);
      record->number1 = numbers[0];
      record->number2 = numbers[1];
      record->number3 = numbers[2];
    } else if (tag_part == kPartL) {
      fget_long(file, text, sizeof text);
      set_text(&record->l_text, text);
    } else {
      fget_line(file, text, sizeof text);
      // A and S texts both end at the line end; the only difference is which slot they fill.
      set_text(tag_part == kPartA ? &record->a_text : &record->s_text, text);
    }
  }
  return count;
}

int fget_user_entered_string_list(FILE* file, extra_desc** list) {
  if (!list) return 0;
  free_string_list(list);
  if (!file) return 0;
  ListBuilder records(list);
  int count = 0;
  char line[FGET_POUND_STRING_SIZE];
  char text[FGET_TILDE_STRING_SIZE];
  // Records are appended in file order, and reading stops at an END line or when fget_pound_string
  // fails, keeping the records already read.
  while (fget_pound_string(file, line) && !wordcmp(line, "END")) {
    extra_desc* record = records.append();
    ++count;
    record->s_text = quen_string_dup(line);
    fget_tilde_string(file, text);
    record->l_text = quen_string_dup(text);
  }
  return count;
}
