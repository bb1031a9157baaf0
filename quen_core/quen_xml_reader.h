// Streaming reader of the in-house XML dialect (the launcher configuration
// file and similar small files).
//
// There is no document tree: the caller walks the input tag by tag and
// decides for each tag whether to read its text (read_data), read it as a
// number, read hexadecimal CDATA (read_cdata), or skip it with everything
// inside it (skip_data). The reader keeps a stack of the open tag names.
//
// The dialect: the first line is the header '<?xml version="1.0"
// encoding="ISO-8859-1"?>', which the caller reads with its own line reader
// and checks with check_xml_header_string; whatever lies between tags is
// ignored; tag texts and element texts hold printable ASCII only (32..126)
// and decode "&lt;", "&gt;" and "&amp;"; a tag's whole text, attributes
// included, is its name; an isolated tag '<a />' is read as a start tag
// named 'a /'.
//
// Usage, for each level of the file:
//   while (reader.read_tag(tag, sizeof tag)) {
//     if (wordcmp(tag, "leaf")) reader.read_data(text, sizeof text);
//     else if (wordcmp(tag, "container")) { ...the same loop... }
//     else reader.skip_data();
//   }
// The loop of a container ends when read_tag meets its closing tag.
//
// Problems are reported through library_code_notify: category 4 for misuse
// (null or too small destinations), 64 for damaged input, 128 for a bad
// header. No read goes past the end of the input or loops on it; a failed
// read leaves the input wherever it stopped.
//
// Thread safety: a reader belongs to one thread.

#ifndef QUEN_CORE_QUEN_XML_READER_H
#define QUEN_CORE_QUEN_XML_READER_H

#include <stdio.h>

#include "quen_core/quen_xml_tag_stack.h"

class quen_xml_reader {
 public:
  quen_xml_reader() : tag_stack(nullptr) {}
  quen_xml_reader(const quen_xml_reader&) = delete;
  quen_xml_reader& operator=(const quen_xml_reader&) = delete;

  // The next input byte as 0..255, or -1 at the end of the input (and on
  // every call after it).
  virtual int internal_get_character_function() = 0;

  // Frees the entries still open.
  virtual ~quen_xml_reader();

  // 1 when header is an acceptable XML declaration: first word "<?xml" (any
  // case), then the attributes version="..." and encoding="..." (blanks
  // allowed around '='; values not examined), both required, nothing else,
  // up to the end of the text or "?>". Otherwise 0 with a warning.
  static int check_xml_header_string(const char* header);

  // Skips to the next '<' and reads the tag up to '>' into dest (cut to
  // size - 1 characters). A start tag is pushed on the stack: result 1. A
  // closing tag pops the stack (with a warning when it does not match the
  // open tag): result 0. The end of the input or a damaged tag: 0.
  int read_tag(char* dest, int size);

  // Reads the text of the element just opened into dest (cut to size - 1
  // characters) and then its closing tag, which pops the stack. 1 on
  // success. A text with characters outside 32..126 or the end of the input
  // gives 0 and leaves the stack as it was; the '<' of the closing tag has
  // then already been read.
  int read_data(char* dest, int size);

  // As the text form, then converts a decimal integer (see is_int: "12abc"
  // gives 12; text whose integer does not fit in an int is no number). 1 and
  // *dest set when the text is a number; otherwise 0 with *dest unchanged
  // (the element is still closed when its text was readable).
  int read_data(int* dest);

  // Reads the hexadecimal CDATA section of the element just opened into
  // dest, at most size bytes, then skips to the end of the element. Returns
  // the number of bytes stored; 0 on failure (no CDATA header, the end of
  // the input).
  int read_cdata(unsigned char* dest, int size);

  // Skips everything up to and including the closing tag of the innermost
  // open element; nested elements are skipped with it.
  void skip_data();

  quen_xml_tag_stack_entry* tag_stack;  // top of the stack of open tags, or null

 protected:
  // Reads characters up to the next '<' or '>' (consumed) into dest, cut to
  // size - 1 characters. 1 when all stored characters are printable ASCII
  // (the text is then decoded by compact_string); 0 otherwise, or at the end
  // of the input, or for a null or empty destination.
  int read_block(char* dest, int size, int tag_flag);

  // Pops the top entry for the closing tag text ("/name"), warning when the
  // text does not start with '/' or names another tag. With an empty stack
  // it warns and pops nothing.
  void pop_stack_entry(const char* closing_tag);

  // Reads up to the next '<' (1) or the end of the input (0), warning on
  // every '>' it passes.
  int skip_chunk();

  // Decodes "&lt;", "&gt;" and "&amp;" in place; any other '&' stays, with a
  // warning.
  static void compact_string(char* text);

 private:
  // Reads up to the next '<' (1) or the end of the input (0), silently.
  int skip_to_open_bracket();
  // Reads the closing tag of the element just read and pops it.
  void close_element();
};

// A reader on a stdio stream it does not own: the caller closes the file,
// after the reading is done. A reader built on a null stream reports it and
// reads as an empty input.
class quen_xml_file_reader : public quen_xml_reader {
 public:
  explicit quen_xml_file_reader(FILE* file);
  ~quen_xml_file_reader() override;

  int internal_get_character_function() override;

  FILE* file;
};

#endif  // QUEN_CORE_QUEN_XML_READER_H
