#include "quen_wx/quen_wx_util.h"

#include <wx/strconv.h>

#include "quen_wx/quen_transliteration.h"

namespace {

bool passes_through(int cp) { return cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 32 && cp <= 126); }

// Calls put_char(c) for a single character of the rendering and put_text(s)
// for a table text; the one-character texts of code points 11 to 15
// hexadecimal go to put_char.
template <typename PutChar, typename PutText>
void render_ascii(const wxString& source, PutChar put_char, PutText put_text) {
  const wxCharBuffer utf8 = wxMBConvUTF8().cWC2MB(source.wc_str());
  if (!utf8.data()) return;
  const char* p = utf8.data();
  int cp = 0;
  while ((p = utf8_extract_glyph(p, &cp)) != nullptr && cp != 0) {
    if (passes_through(cp)) {
      put_char(static_cast<char>(cp));
      continue;
    }
    const char* text = quen_transliteration(cp);
    if (!text) put_char('.');
    else if (cp >= 0x11 && cp <= 0x15) put_char(text[0]);
    else put_text(text);
  }
}

}  // namespace

void wx_utf8_buffer_print(const wxString& source, wxString& destination) {
  render_ascii(
      source, [&](char c) { destination.Append(wxUniChar(c)); },
      [&](const char* text) { destination.Append(wxString::FromAscii(text)); });
}

void wx_utf8_buffer_print(const wxString& source, Buffer& destination) {
  render_ascii(
      source, [&](char c) { destination.append_char(c); },
      [&](const char* text) { destination.append(text); });
}

wxString wx_utf8_buffer_print(const wxString& source) {
  wxString result;
  wx_utf8_buffer_print(source, result);
  return result;
}

const char* utf8_extract_glyph(const char* text, int* code_point) {
  const unsigned char lead = static_cast<unsigned char>(*text);
  if (lead == 0) return nullptr;
  int value = lead;
  int wanted = 0;  // Continuation bytes the lead byte announces.
  if (lead >= 0xF8) value = '.';
  else if (lead >= 0xF0) value = lead & 0x07, wanted = 3;
  else if (lead >= 0xE0) value = lead & 0x0F, wanted = 2;
  else if (lead >= 0xC0) value = lead & 0x1F, wanted = 1;
  else if (lead >= 0x80) value = lead & 0x3F;
  ++text;
  // The NUL is no continuation byte, so this stops at the end of the text.
  for (; wanted > 0 && (static_cast<unsigned char>(*text) & 0xC0) == 0x80; --wanted, ++text)
    value = (value << 6) | (static_cast<unsigned char>(*text) & 0x3F);
  *code_point = value;
  return text;
}
