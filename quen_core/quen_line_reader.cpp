// Bounded readers of the line-oriented text record files.

#include "quen_core/quen_line_reader.h"

#include <string.h>

#include "quen_core/quen_notify.h"

namespace {

const int kCategoryWarning = 2;

// fget_tilde_string ends its text once this many characters are stored.
const int kTildeStringLimit = 3990;
// Room for the first line read by file_header_cmp: 2047 characters.
const int kHeaderLineSize = 2048;

// Collects characters into a caller's buffer of size bytes (size >= 1),
// dropping those beyond size - 1.
class BoundedText {
 public:
  BoundedText(char* buf, int size) : buf_(buf), size_(size), length_(0) {}

  void add(int c) {
    if (length_ < size_ - 1) buf_[length_++] = static_cast<char>(c);
  }

  // NUL-terminates the text and returns its length + 1. A text that filled
  // the buffer is reported with warning, then the text itself.
  int finish(const char* warning) {
    buf_[length_] = '\0';
    if (warning && length_ >= size_ - 1) {
      library_code_notify(warning, kCategoryWarning, 0);
      library_code_notify(buf_, kCategoryWarning, 0);
    }
    return length_ + 1;
  }

 private:
  char* buf_;
  int size_;
  int length_;
};

bool usable(FILE* file, char* buf, int size) { return file && buf && size >= 1; }

// Reads up to and including the next '#'. Returns false, with buf emptied,
// at the end of the file.
bool skip_past_pound(FILE* file, char* buf) {
  int c;
  while ((c = getc(file)) != '#') {
    if (c == EOF) {
      buf[0] = '\0';
      return false;
    }
  }
  return true;
}

// The first character of a text, or EOF with buf emptied.
int first_character(FILE* file, char* buf) {
  int c = getc(file);
  if (c == EOF) buf[0] = '\0';
  return c;
}

}  // namespace

int fget_line(FILE* file, char* buf, int size) {
  if (!usable(file, buf, size)) return 0;
  int c = first_character(file, buf);
  if (c == EOF) return 0;
  BoundedText text(buf, size);
  for (; c != EOF && c != '\n' && c != '\r' && c != '\0'; c = getc(file)) text.add(c);
  return text.finish("Warning in fget_line(), string overflow.  String was:");
}

int fget_tag(FILE* file, char* buf, int size) {
  if (!usable(file, buf, size)) return 0;
  if (!skip_past_pound(file, buf)) return 0;
  BoundedText text(buf, size);
  int c;
  while ((c = getc(file)) != EOF && c != '\t' && c != '\n' && c != '\r' && c != ' ') text.add(c);
  return text.finish("Warning in fget_tag(), string overflow.  String was:");
}

int fget_long(FILE* file, char* buf, int size) {
  if (!usable(file, buf, size)) return 0;
  int c = first_character(file, buf);
  if (c == EOF) return 0;
  BoundedText text(buf, size);
  for (; c != EOF; c = getc(file)) {
    if (c == ';' || c == '\0') {
      getc(file);
      break;
    }
    text.add(c);
  }
  return text.finish("Warning in fget_long(), string overflow.  String was:");
}

int fget_tilde_string(FILE* file, char* buf) {
  if (!usable(file, buf, FGET_TILDE_STRING_SIZE)) return 0;
  int length = 0;
  while (length < kTildeStringLimit) {
    int c = getc(file);
    if (c == EOF) break;
    if (c == '~') {
      int next = getc(file);
      if (next != '~' && !(next >= 'A' && next <= 'Z')) break;
      buf[length++] = '~';
      c = next;
    }
    buf[length++] = static_cast<char>(c);
  }
  buf[length] = '\0';
  return length + 1;
}

int fget_semi_string(FILE* file, char* buf) {
  if (!usable(file, buf, FGET_SEMI_STRING_SIZE)) return 0;
  getc(file);
  BoundedText text(buf, FGET_SEMI_STRING_SIZE);
  int c;
  while ((c = getc(file)) != EOF && c != ';') text.add(c);
  getc(file);
  return text.finish(nullptr);
}

int fget_pound_string(FILE* file, char* buf) {
  if (!usable(file, buf, FGET_POUND_STRING_SIZE)) return 0;
  if (!skip_past_pound(file, buf)) return 0;
  BoundedText text(buf, FGET_POUND_STRING_SIZE);
  int c;
  while ((c = getc(file)) != EOF && c != '\n' && c != '\r') text.add(c);
  return text.finish(nullptr);
}

int file_header_cmp(const char* text, const char* header) {
  if (!text || !header) return 0;
  return strncmp(text, header, strlen(header)) == 0;
}

int file_header_cmp(FILE* file, const char* header) {
  if (!header) return 0;
  char line[kHeaderLineSize];
  line[0] = '\0';
  fget_line(file, line, sizeof line);
  return file_header_cmp(line, header);
}
