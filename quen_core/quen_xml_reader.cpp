// Streaming reader of the in-house XML dialect.

#include "quen_core/quen_xml_reader.h"

#include <string.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_notify.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"

namespace {

const int kCategoryNullHandle = 1;
const int kCategoryMisuse = 4;
const int kCategoryDamage = 64;
const int kCategoryHeader = 128;

// Room for the number form of read_data: 99 characters.
const int kNumberTextSize = 100;

// The 8 characters that must follow the '<' of a CDATA block; read_cdata reads exactly that many
// before comparing.
const char kCdataHeader[] = "![CDATA[";

void warn(const char* message) { library_code_notify(message, kCategoryDamage, 0); }

void warn_about(const char* start, const char* name, const char* end) {
  library_code_notify_parts(start, name, end, kCategoryDamage, 0);
}

void warn_header(const char* message) { library_code_notify(message, kCategoryHeader, 0); }

// Steps over one header attribute "name = "value"" at p, which starts with
// name. Returns the text after it and its trailing blanks, or null after
// reporting what is missing.
const char* skip_header_attribute(const char* p, const char* name) {
  // The message is begun in every case and finished with the part that is missing: the '=', the
  // opening quote or the closing quote.
  Buffer message;
  message.append("Warning in quen_xml_reader::check_xml_header_string(), '");
  message.append(name);
  message.append("' tag found, but no ");
  p = quen_skip_blanks(p + strlen(name));
  if (*p != '=') {
    message.append(name);
  } else {
    p = quen_skip_blanks(p + 1);
    if (*p != '"') {
      message.append("opening ");
      message.append(name);
      message.append(" quote");
    } else {
      // The value itself is not checked; a closing quote only has to follow somewhere in the rest
      // of the header.
      const char* close = strchr(p + 1, '"');
      if (close) return quen_skip_blanks(close + 1);
      message.append("closing ");
      message.append(name);
      message.append(" quote");
    }
  }
  message.append(".");
  warn_header(message.text);
  return nullptr;
}

}  // namespace

quen_xml_reader::~quen_xml_reader() { quen_xml_free_tag_stack(&tag_stack); }

// Example: <?xml version="1.0" encoding="UTF-8"?> steps over version, then encoding, stops at "?>"
// and returns 1; without encoding it reports that and returns 0. The loop also ends at the end of
// the text.
int quen_xml_reader::check_xml_header_string(const char* header) {
  if (!wordcmp(header, "<?xml")) {
    warn_header("Warning in quen_xml_reader::check_xml_header_string(), missing opening '<?xml' tag.");
    return 0;
  }
  bool version = false;
  bool encoding = false;
  const char* p = next_arg(header);
  while (p && *p != '\0' && strncmp(p, "?>", 2) != 0) {
    if (strncmp(p, "version", 7) == 0) {
      p = skip_header_attribute(p, "version");
      version = true;
    } else if (strncmp(p, "encoding", 8) == 0) {
      p = skip_header_attribute(p, "encoding");
      encoding = true;
    } else {
      warn_header("Warning in quen_xml_reader::check_xml_header_string(), unknown tag found.");
      return 0;
    }
    if (!p) return 0;
  }
  if (version && encoding) return 1;
  if (!version && !encoding) {
    warn_header("Warning in quen_xml_reader::check_xml_header_string(), didn't get either version or encoding.");
  } else if (!encoding) {
    warn_header("Warning in quen_xml_reader::check_xml_header_string(), didn't get encoding.");
  } else {
    warn_header("Warning in quen_xml_reader::check_xml_header_string(), didn't get version.");
  }
  return 0;
}

// Reads up to the next '<' or '>' and consumes that bracket. After an opening tag's '>', this
// yields the data and eats the '<' of the closing tag, which close_element then finishes.
// Characters beyond size - 1 are read and dropped. Returns 0 at end of input or when a stored
// character lies outside 32 to 126; dest is then left undecoded.
int quen_xml_reader::read_block(char* dest, int size, int tag_flag) {
  if (!dest) {
    library_code_notify("Error in quen_xml_reader::read_block(), NULL dest?", kCategoryMisuse, 0);
    return 0;
  }
  if (size <= 0) {
    library_code_notify("Error in quen_xml_reader::read_block(), dest is too small?", kCategoryMisuse, 0);
    return 0;
  }
  int stored = 0;
  int unprintable = 0;
  int c;
  while ((c = internal_get_character_function()) != '<' && c != '>') {
    if (c < 0) {
      dest[stored] = '\0';
      warn("Warning in quen_xml_reader::read_block(), file corruption - got EOF before trailing bracket.");
      return 0;
    }
    if (stored < size - 1) {
      dest[stored++] = static_cast<char>(c);
      if (c < 32 || c > 126) ++unprintable;
    }
  }
  // tag_flag 1 means dest is read from inside a tag, where '>' should end it, and 0 means data,
  // where '<' should end it. The other bracket is still accepted, with a warning.
  if (tag_flag && c == '<') warn("Warning in quen_xml_reader::read_block(), got second open bracket?");
  if (!tag_flag && c == '>') warn("Warning in quen_xml_reader::read_block(), got second closing bracket?");
  dest[stored] = '\0';
  if (unprintable) return 0;
  compact_string(dest);
  return 1;
}

// Decodes in place: each entity writes one character for several read, so out never overtakes in.
// Example: "&lt;b&gt; &amp;" becomes "<b> &". An unknown '&' is copied with a warning, and the
// rest of that entity stays plain text.
void quen_xml_reader::compact_string(char* text) {
  static const struct {
    const char* entity;
    char decoded;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  char* out = text;
  for (const char* in = text; *in != '\0';) {
    if (*in != '&') {
      *out++ = *in++;
      continue;
    }
    bool decoded = false;
    for (const auto& e : kEntities) {
      size_t length = strlen(e.entity);
      if (strncmp(in, e.entity, length) == 0) {
        *out++ = e.decoded;
        in += length;
        decoded = true;
        break;
      }
    }
    if (!decoded) {
      warn("Warning in quen_xml_reader::compact_string(), unknown '&' conversion found?");
      *out++ = *in++;
    }
  }
  *out = '\0';
}

// Pops the top tag whatever closing_tag says. The name after its '/' is only compared with that
// tag, and a mismatch is only warned about. The popped entry is deleted here.
void quen_xml_reader::pop_stack_entry(const char* closing_tag) {
  const char* name = closing_tag;
  if (name && name[0] == '/') {
    ++name;
  } else {
    warn_about("Warning in quen_xml_reader::pop_stack_entry() - got bad closing tag '", name, "'?");
  }
  quen_xml_tag_stack_entry* entry = quen_xml_pop_tag(&tag_stack);
  if (!entry) {
    warn_about("Warning in quen_xml_reader::pop_stack_entry() - got closing tag '", name, "' with no open tag.");
    return;
  }
  if (!name || strcmp(name, entry->name) != 0) {
    Buffer message;
    message.append("Warning in quen_xml_reader::pop_stack_entry() - popped tag '");
    message.append(name);
    message.append("' did not match expected tag '");
    message.append(entry->name);
    message.append("'.");
    warn(message.text);
  }
  delete entry;
}

int quen_xml_reader::skip_to_open_bracket() {
  int c;
  while ((c = internal_get_character_function()) != '<') {
    if (c < 0) return 0;
  }
  return 1;
}

// As skip_to_open_bracket, but warns about each '>' met on the way.
int quen_xml_reader::skip_chunk() {
  int c;
  while ((c = internal_get_character_function()) != '<') {
    if (c < 0) return 0;
    if (c == '>') warn("Warning in quen_xml_reader::skip_chunk(), got closing bracket?");
  }
  return 1;
}

// Reads the whole text between the next tag's brackets. An opening tag is pushed, attributes
// included, so its closing tag must carry the same text after '/', and gives 1. A closing tag pops
// and gives 0, as does end of input.
int quen_xml_reader::read_tag(char* dest, int size) {
  if (!dest) {
    library_code_notify("Error in quen_xml_reader::read_tag(), NULL dest?", kCategoryMisuse, 0);
    return 0;
  }
  if (size < 1) {
    library_code_notify("Error in quen_xml_reader::read_tag(), dest is too small?", kCategoryMisuse, 0);
    return 0;
  }
  if (!skip_to_open_bracket() || !read_block(dest, size, 1)) return 0;
  if (dest[0] == '/') {
    pop_stack_entry(dest);
    return 0;
  }
  quen_xml_push_tag(&tag_stack, dest);
  return 1;
}

// Consumes everything through the closing tag of the element on top of the stack, pushing and
// popping nested elements on the way. Example: with a on top and input x<b>y</b></a>, b is pushed,
// /b pops it, and /a pops a and returns.
void quen_xml_reader::skip_data() {
  if (!tag_stack) {
    library_code_notify(
        "Error in quen_xml_reader::skip_data() - you must read at least the opening tag before skipping data.",
        kCategoryMisuse, 0);
    return;
  }
  const quen_xml_tag_stack_entry* skipped = tag_stack;
  char tag[quen_xml_tag_stack_entry::kNameSize];
  for (;;) {
    if (!skip_chunk()) {
      warn("Warning in quen_xml_reader::skip_data() - unable to read chunk?");
      return;
    }
    if (!read_block(tag, sizeof tag, 1)) {
      warn("Warning in quen_xml_reader::skip_data() - unable to read block?");
      return;
    }
    if (tag[0] == '!') continue;
    if (tag[0] != '/') {
      quen_xml_push_tag(&tag_stack, tag);
      continue;
    }
    // Taken before the pop, because pop_stack_entry deletes the entry that skipped points to.
    bool closes_skipped = tag_stack == skipped;
    pop_stack_entry(tag);
    if (closes_skipped) return;
  }
}

// Finishes a closing tag whose '<' the preceding read_block(..., 0) already consumed, then pops it
// through pop_stack_entry, which checks the name.
void quen_xml_reader::close_element() {
  char tag[quen_xml_tag_stack_entry::kNameSize];
  read_block(tag, sizeof tag, 1);
  pop_stack_entry(tag);
}

int quen_xml_reader::read_data(char* dest, int size) {
  if (!dest) {
    library_code_notify("Error in quen_xml_reader::read_data(char[]), NULL dest?", kCategoryMisuse, 0);
    return 0;
  }
  if (size <= 0) {
    library_code_notify("Error in quen_xml_reader::read_data(char[]), dest is too small?", kCategoryMisuse, 0);
    return 0;
  }
  // A failed read skips close_element, so the element stays on the stack.
  if (!read_block(dest, size, 0)) return 0;
  close_element();
  return 1;
}

int quen_xml_reader::read_data(int* dest) {
  if (!dest) {
    library_code_notify("Error in quen_xml_reader::read_data(int), NULL dest?", kCategoryMisuse, 0);
    return 0;
  }
  char text[kNumberTextSize];
  if (!read_block(text, sizeof text, 0)) return 0;
  int number = is_int(text, dest);
  // The element is closed even for a non-number; the result is is_int's.
  if (!number) warn_about("Warning in quen_xml_reader::read_data(int) - got non-number'", text, "'.");
  close_element();
  return number;
}

int quen_xml_reader::read_cdata(unsigned char* dest, int size) {
  if (!dest) {
    library_code_notify("Error in quen_xml_reader::read_cdata(), NULL dest?", kCategoryMisuse, 0);
    return 0;
  }
  if (size < 1) {
    library_code_notify("Error in quen_xml_reader::read_cdata(), dest is too small?", kCategoryMisuse, 0);
    return 0;
  }
  if (!skip_to_open_bracket()) return 0;
  // The whole header is always read, whatever the destination's size.
  char header[sizeof kCdataHeader];
  for (size_t i = 0; i + 1 < sizeof header; ++i) {
    int c = internal_get_character_function();
    if (c < 0) return 0;
    header[i] = static_cast<char>(c);
  }
  header[sizeof header - 1] = '\0';
  if (strcmp(header, kCdataHeader) != 0) {
    warn("Warning in quen_xml_reader::read_cdata(), did not get ![CDATA[ header.");
    return 0;
  }
  int stored = 0;
  int high_nibble = -1;
  // Decodes hex pairs until dest is full or a bracket ends the block. Non-hex characters such as
  // blanks and the closing "]]" are skipped, and an unpaired last digit is dropped. Example:
  // "0a1f" stores 10 and 31 and counts 2.
  while (stored < size) {
    int c = internal_get_character_function();
    if (c < 0) return 0;
    if (c == '<' || c == '>') break;
    int value = quen_hex_digit_value(c);
    if (value < 0) continue;
    if (high_nibble < 0) {
      high_nibble = value;
    } else {
      dest[stored++] = static_cast<unsigned char>(high_nibble * 16 + value);
      high_nibble = -1;
    }
  }
  // Consumes what is left, through the closing tag of the element holding the CDATA, also when
  // dest filled up early.
  skip_data();
  return stored;
}

// After a null file is reported here, every read sees end of input.
quen_xml_file_reader::quen_xml_file_reader(FILE* file) : file(file) {
  if (!file) {
    library_code_notify("Error in quen_xml_file_reader::quen_xml_file_reader(), NULL file handle.", kCategoryNullHandle,
                        0);
  }
}

// The stream is not closed here; it stays the caller's.
quen_xml_file_reader::~quen_xml_file_reader() { file = nullptr; }

int quen_xml_file_reader::internal_get_character_function() {
  if (!file) return -1;
  int c = fgetc(file);
  // fgetc gives EOF for both end of file and a read error, and either becomes -1, which every
  // reader tests as c < 0. Any other result is a byte value from 0 to 255.
  return c == EOF ? -1 : c;
}
