// Decodes arbitrary bytes with utf8_extract_glyph and renders the decoded
// text as ASCII. Every decoding step must advance by 1 to 4 bytes without
// passing the terminating NUL (the input is copied to a buffer of exactly
// its size plus the NUL, so that an over-read is caught), and the rendering
// must hold only printable ASCII, TAB, line feed and carriage return.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "quen_core/quen_string.h"
#include "quen_wx/quen_wx_util.h"

namespace {

bool plain_ascii(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const char* end = text.data() + strlen(text.data());

  wxString decoded;
  const char* p = text.data();
  int cp = 0;
  while (const char* next = utf8_extract_glyph(p, &cp)) {
    if (next <= p || next - p > 4 || next > end) __builtin_trap();
    if (cp < 0 || cp > 0x1FFFFF) __builtin_trap();
    // Code points beyond Unicode cannot be held in a string to render.
    if (cp != 0 && cp <= 0x10FFFF) decoded.Append(wxUniChar(static_cast<wxUint32>(cp)));
    p = next;
  }
  if (p != end) __builtin_trap();

  Buffer buffer;
  wx_utf8_buffer_print(decoded, buffer);
  if (buffer.length < 0 || buffer.length > Buffer::kSize) __builtin_trap();
  for (const char* c = buffer.text; *c; ++c)
    if (!plain_ascii(*c)) __builtin_trap();
  const wxString rendered = wx_utf8_buffer_print(decoded);
  for (wxString::const_iterator c = rendered.begin(); c != rendered.end(); ++c)
    if (!(*c).IsAscii() || !plain_ascii(static_cast<char>((*c).GetValue()))) __builtin_trap();
  return 0;
}
