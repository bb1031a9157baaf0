// Streaming writer of the in-house XML dialect.

#include "quen_core/quen_xml_writer.h"

#include <string.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_notify.h"

namespace {

// Writes the dialect through the virtual internal_print_function. start_tag pushes a name and
// raises indent_level; end_tag lowers the level and pops the name it writes, so start tags must be
// closed in reverse order. write_string escapes text in buffered runs, and quen_xml_file_writer
// sends everything to a stdio stream.
const int kCategoryNullHandle = 1;
const int kCategoryMisuse = 4;
const int kCategoryMismatch = 64;

const int kCdataBytesPerLine = 32;

// The replacement of a character that is escaped on output, or null.
const char* escape_of(char c) {
  // Only these three characters are escaped; null tells write_string to keep the character in its
  // run.
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

}  // namespace

quen_xml_writer::~quen_xml_writer() { quen_xml_free_tag_stack(&tag_stack); }

int quen_xml_writer::print_standard_header() {
  int result = internal_print_function("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
  // A negative result, such as the file writer's -1 on a null stream, becomes 0.
  return result > 0 ? result : 0;
}

void quen_xml_writer::print_blank_line() { internal_print_function("\n"); }

void quen_xml_writer::print_indent() {
  for (int i = 0; i < indent_level; ++i) internal_print_function("  ");
}

void quen_xml_writer::start_tag(const char* name, int newline, const char* attributes) {
  if (!name) {
    library_code_notify("Error in quen_xml_writer::write_tag(), NULL tag.\n", kCategoryMisuse, 0);
    return;
  }
  // A null name has already returned, so a rejected tag leaves the stack and indent_level
  // unchanged for end_tag.
  quen_xml_push_tag(&tag_stack, name);
  print_tag_opening(name, attributes);
  internal_print_function(newline ? ">\n" : ">");
  ++indent_level;
}

void quen_xml_writer::write_string(const char* text) {
  if (!text) {
    library_code_notify("Error in quen_xml_writer::write_string(), NULL data.\n", kCategoryMisuse, 0);
    return;
  }
  // Runs of plain characters go out in pieces of up to sizeof(run) - 1; each
  // escaped character as a piece of its own.
  char run[256];
  size_t length = 0;
  // Example: "a<b" stores 'a'; '<' flushes "a" and prints "&lt;"; 'b' starts a new run; the
  // terminating NUL flushes "b".
  for (const char* p = text;; ++p) {
    const char* escape = *p ? escape_of(*p) : nullptr;
    // Flushing before an escape keeps the output order, and flushing at 255 characters leaves room
    // for the NUL in the 256-byte run.
    if (length > 0 && (*p == '\0' || escape || length == sizeof run - 1)) {
      run[length] = '\0';
      internal_print_function(run);
      length = 0;
    }
    if (*p == '\0') return;
    if (escape) {
      internal_print_function(escape);
    } else {
      run[length++] = *p;
    }
  }
}

void quen_xml_writer::print_tag_opening(const char* name, const char* attributes) {
  print_indent();
  internal_print_function("<");
  write_string(name);
  if (attributes) {
    internal_print_function(" ");
    internal_print_function(attributes);
  }
}

void quen_xml_writer::write_isolated_tag(const char* name, const char* attributes) {
  print_tag_opening(name, attributes);
  internal_print_function(" />\n");
}

void quen_xml_writer::write_cdata(const unsigned char* data, int length) {
  internal_print_function("<![CDATA[\n");
  if (!data) length = 0;
  for (int i = 0; i < length; ++i) {
    char digits[3];
    quen_hex_encode(data + i, 1, digits);
    internal_print_function(digits);
    // With length 40, line feeds follow bytes 32 and 40; with length 64 both conditions meet at
    // byte 64 and one line feed is written.
    if ((i + 1) % kCdataBytesPerLine == 0 || i + 1 == length) internal_print_function("\n");
  }
  internal_print_function("]]>\n");
}

void quen_xml_writer::end_tag(const char* expected, int indent) {
  // Lowering first makes the closing tag line up with its start tag.
  --indent_level;
  if (indent && indent_level > 0) print_indent();
  internal_print_function("</");
  quen_xml_tag_stack_entry* entry = quen_xml_pop_tag(&tag_stack);
  if (!entry) {
    library_code_notify("Error in quen_xml_writer::end_tag(), tag stack empty.\n", kCategoryMisuse, 0);
    write_string("_BOGUS_ENDING_TAG_");
  } else {
    if (expected && strcmp(expected, entry->name) != 0) {
      library_code_notify("Warning in quen_xml_writer::end_tag(), tried to close wrong tag.\n", kCategoryMismatch, 0);
    }
    write_string(entry->name);
    delete entry;
  }
  internal_print_function(">\n");
}

quen_xml_file_writer::quen_xml_file_writer(FILE* file) : file(file) {
  if (!file) {
    library_code_notify("Error in quen_xml_file_writer::quen_xml_file_writer(), NULL file handle.\n",
                        kCategoryNullHandle, 0);
  }
}

// The stream is forgotten, not closed; the caller owns it.
quen_xml_file_writer::~quen_xml_file_writer() { file = nullptr; }

int quen_xml_file_writer::internal_print_function(const char* text) {
  if (!file) return -1;
  return fprintf(file, "%s", text);
}
