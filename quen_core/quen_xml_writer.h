// Streaming writer of the in-house XML dialect (see quen_xml_reader.h).
//
// The writer keeps a stack of open tag names and an indentation level, and
// pushes its text through one virtual print function. Output:
//   header line     <?xml version="1.0" encoding="ISO-8859-1"?>
//   container       start_tag(name, 1) ... end_tag(nullptr, 1): the tags on
//                   lines of their own, the content one level deeper
//   leaf            start_tag(name, 0), write_string(text), end_tag(nullptr, 0):
//                   '<name>text</name>' on one line
//   isolated tag    '<name attributes />'
//   binary data     a CDATA section of lower-case hexadecimal, 32 bytes a line
// Indentation is two blanks per level; lines end with a single line feed.
// Tag names and texts are escaped ('&' "&amp;", '<' "&lt;", '>' "&gt;");
// attribute texts are written verbatim.
//
// Misuse is reported through library_code_notify with category 4, a
// mismatched end_tag with category 64. Write errors show only in the result
// of print_standard_header.
//
// Thread safety: a writer belongs to one thread.

#ifndef QUEN_CORE_QUEN_XML_WRITER_H
#define QUEN_CORE_QUEN_XML_WRITER_H

#include <stdio.h>

#include "quen_core/quen_xml_tag_stack.h"

class quen_xml_writer {
 public:
  quen_xml_writer() : indent_level(0), tag_stack(nullptr) {}
  quen_xml_writer(const quen_xml_writer&) = delete;
  quen_xml_writer& operator=(const quen_xml_writer&) = delete;

  // Writes text as it is; returns the number of characters written, negative
  // on failure.
  virtual int internal_print_function(const char* text) = 0;

  // Frees the entries still open without writing anything.
  virtual ~quen_xml_writer();

  // Writes the header line. Returns a positive number on success, 0 when it
  // could not be written.
  int print_standard_header();

  // Writes "\n".
  void print_blank_line();

  // Writes two blanks per indentation level.
  void print_indent();

  // Pushes name and writes the indentation, '<', the escaped name, a blank
  // and attributes (verbatim) when given, then ">\n" when newline is
  // non-zero or ">" when it is zero; raises the indentation level. A null
  // name writes nothing and is reported.
  void start_tag(const char* name, int newline, const char* attributes = nullptr);

  // Writes text escaped. A null text writes nothing and is reported.
  void write_string(const char* text);

  // Writes the indentation, '<', the escaped name, a blank and attributes
  // when given, then " />\n". The stack and the level are unchanged.
  void write_isolated_tag(const char* name, const char* attributes = nullptr);

  // Writes the bytes as a CDATA section: "<![CDATA[\n", two lower-case hex
  // digits per byte with a line feed after every 32 bytes and after a last,
  // shorter line, then "]]>\n". A length of 0 or less (or null data) writes
  // an empty section.
  void write_cdata(const unsigned char* data, int length);

  // Lowers the level; when indent is non-zero and the new level is above 0,
  // writes its indentation; then writes "</", the popped name escaped and
  // ">\n". A popped name other than expected (when given) is warned about
  // and written all the same; with an empty stack the name written is
  // "_BOGUS_ENDING_TAG_", with a report.
  void end_tag(const char* expected, int indent);

  int indent_level;                    // 0 at construction
  quen_xml_tag_stack_entry* tag_stack;  // top of the stack of open tags, or null

 private:
  // Writes the indentation, '<', the escaped name and " attributes" when
  // attributes are given.
  void print_tag_opening(const char* name, const char* attributes);
};

// A writer on a stdio stream it does not own: the caller closes the file.
// internal_print_function is fprintf(file, "%s", text). A writer built on a
// null stream reports it and fails every print.
class quen_xml_file_writer : public quen_xml_writer {
 public:
  explicit quen_xml_file_writer(FILE* file);
  ~quen_xml_file_writer() override;

  int internal_print_function(const char* text) override;

  FILE* file;
};

#endif  // QUEN_CORE_QUEN_XML_WRITER_H
