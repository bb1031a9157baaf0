// The ASCII rendering of toolkit strings, the tolerant UTF-8 decoder and the
// transliteration table.

#include "quen_wx/quen_wx_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quen_wx/quen_transliteration.h"

namespace {

// A wxString from code points.
wxString wide(std::initializer_list<int> code_points) {
  // Each int becomes one wxUniChar, so values beyond Unicode, such as 0x110000, can also be placed
  // in a string.
  wxString s;
  for (int cp : code_points) s.Append(wxUniChar(static_cast<wxUint32>(cp)));
  return s;
}

// Copies the ToAscii buffer so the result outlives the temporary it came from.
std::string ascii(const wxString& s) { return std::string(s.ToAscii().data()); }

TEST(Utf8ExtractGlyph, DecodesTolerantly) {
  struct Case {
    const char* name;
    const char* bytes;
    // Malformed input still yields the bits read so far. A stray continuation byte 0xA9 keeps its
    // low six bits, 0x29. "\xE2\x82x" stops at 'x' with 0x02 << 6 | 0x02 = 0x82 after 2 bytes. A
    // lead byte at the end gives its own payload bits. Overlong forms and surrogates are accepted,
    // and 0xF8 and 0xFF give '.' with an advance of 1.
    int code_point;
    int advance;
  } cases[] = {
      {"ascii", "A", 'A', 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"stray continuation", "\xA9x", 0x29, 1},
      {"two bytes cut by a letter", "\xC3x", 0x03, 1},
      {"three bytes cut by a letter", "\xE2\x82x", 0x82, 2},
      {"four bytes cut by a lead byte", "\xF0\x9F\xC3\xA9", 0x1F, 2},
      {"cut by the end", "\xE2\x82", 0x82, 2},
      {"lead byte at the end", "\xF4", 0x04, 1},
      {"overlong", "\xC0\x81", 0x01, 2},
      {"overlong NUL", "\xC0\x80", 0, 2},
      {"surrogate", "\xED\xA0\x80", 0xD800, 3},
      {"F8", "\xF8\x80", '.', 1},
      {"FF", "\xFF", '.', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int cp = -1;
    // Returns the position after the bytes consumed, which the advance column checks.
    const char* next = utf8_extract_glyph(c.bytes, &cp);
    EXPECT_EQ(c.code_point, cp);
    EXPECT_EQ(c.bytes + c.advance, next);
  }
  // An empty string returns nullptr and leaves the output as it was.
  int untouched = -7;
  EXPECT_EQ(nullptr, utf8_extract_glyph("", &untouched));
  EXPECT_EQ(-7, untouched);
}

TEST(WxUtf8BufferPrint, RendersPlainAscii) {
  struct Case {
    const char* name;
    wxString source;
    // Mapped code points become their table text. Unmapped ones, and controls other than tab,
    // newline and carriage return, become a single '.', but the controls 0x11 to 0x15 are
    // themselves in the table. A NUL ends the output.
    std::string expect;
  } cases[] = {
      {"umlaut and sharp s", wide({'G', 'r', 0xF6, 0xDF, 'e'}), "Groesse"},
      {"ligature and slashed o", wide({0xC6, 'r', 0xF8}), "AEro"},
      {"diaeresis", wide({'n', 'a', 0xEF, 'v', 'e'}), "naive"},
      {"dash", wide({'A', 0x2014, 'B'}), "A-B"},
      {"curly quotes", wide({0x201C, 'q', 0x201D}), "\"q\""},
      {"ellipsis", wide({0x2026}), "..."},
      {"euro", wide({0x20AC, '5'}), "EU5"},
      {"trade mark", wide({0x2122}), "TM"},
      {"half", wide({0xBD}), "1/2"},
      {"infinity", wide({0x35A}), "(inf)"},
      {"Windows-1252 range", wide({0x80, 0x85, 0x99}), "EU...TM"},
      {"unlisted", wide({0x4E2D, 0x1F600, 0x4E8}), "..."},
      {"controls", wide({1, '\t', '\n', '\r', 0x1F, 0x7F, 0x10}), ".\t\n\r..."},
      {"controls in the table", wide({0x11, 0x12, 0x13, 0x14, 0x15}), "-\"\"''"},
      {"printable ascii", " ~az{|}", " ~az{|}"},
      {"stops at NUL", wide({'a', 0, 'b'}), "a"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same conversion is checked through all three overloads: returned, appended to a
    // wxString, and appended to a Buffer.
    EXPECT_EQ(c.expect, ascii(wx_utf8_buffer_print(c.source)));
    // Starting from "<" shows the overload appends rather than replaces.
    wxString appended("<");
    wx_utf8_buffer_print(c.source, appended);
    EXPECT_EQ("<" + c.expect, ascii(appended));
    Buffer buffer;
    buffer.append("<");
    wx_utf8_buffer_print(c.source, buffer);
    EXPECT_EQ("<" + c.expect, std::string(buffer.text));
    // Buffer::length also counts the leading "<", so it is one more than the expected text.
    EXPECT_EQ(static_cast<int>(c.expect.size()) + 1, buffer.length);
  }
}

// Only a code point beyond Unicode cannot be encoded; the toolkit also
// asserts on it, which is silenced here.
TEST(WxUtf8BufferPrint, UnencodableSourceRendersNothing) {
  // Assertions are switched off only around the call, and the previous handler is restored.
  const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
  wxString out("x");
  // Neither 'a' nor 'b' reaches the output: the whole source is dropped, leaving "x".
  wx_utf8_buffer_print(wide({'a', 0x110000, 'b'}), out);
  wxSetAssertHandler(previous);
  EXPECT_EQ("x", ascii(out));
}

// A Buffer takes single characters with append_char (dropped once 5999 are
// held) and table texts with append (cut, leaving the buffer marked full).
TEST(WxUtf8BufferPrint, BufferCutsAtItsEnd) {
  struct Case {
    const char* name;
    int held;
    wxString source;
    std::string tail;
    // Single characters stop at 5999. A table text that does not fit is cut and leaves length at
    // Buffer::kSize, so 5998 held plus "AE" stores only 'A'. With 5999 held, the 0xDD text stores
    // nothing yet still sets kSize, whereas the '.' for an unlisted point and the mapped control
    // 0x11 leave 5999.
    int length;
  } cases[] = {
      {"one more character", 5998, "ab", "xa", 5999},
      {"character when full", 5999, "a", "x", 5999},
      {"full stop when full", 5999, wide({0x4E2D}), "x", 5999},
      {"table control when full", 5999, wide({0x11}), "x", 5999},
      {"table text cut", 5998, wide({0xC6}), "xA", Buffer::kSize},
      {"table text, one character", 5999, wide({0xDD}), "x", Buffer::kSize},
      {"table text fits", 5996, wide({0xC6, 'b'}), "xAEb", 5999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer;
    // Fills the buffer with 'x' to the chosen level before the conversion.
    for (int i = 0; i < c.held; ++i) buffer.append_char('x');
    wx_utf8_buffer_print(c.source, buffer);
    EXPECT_EQ(c.length, buffer.length);
    const size_t stored = std::strlen(buffer.text);
    // The expected tail includes one of the held 'x's, hence the minus 1.
    ASSERT_EQ(static_cast<size_t>(c.held) + c.tail.size() - 1, stored);
    EXPECT_EQ(c.tail, std::string(buffer.text + stored - c.tail.size()));
  }
}

TEST(QuenTransliteration, MapsExactly648CodePoints) {
  int mapped = 0;
  // The scan runs one past each end, -1 and 0x110000, so out-of-range inputs must also return null
  // for the count to stay at 648.
  for (int cp = -1; cp <= 0x10FFFF + 1; ++cp) {
    const char* text = quen_transliteration(cp);
    if (!text) continue;
    ++mapped;
    EXPECT_GT(std::strlen(text), 0u) << cp;
    // Every table text must be non-empty printable ASCII.
    for (const char* p = text; *p; ++p) EXPECT_TRUE(*p >= 32 && *p <= 126) << cp;
  }
  EXPECT_EQ(648, mapped);
  // Printable ASCII is never in the table.
  for (int cp = 32; cp <= 126; ++cp) EXPECT_EQ(nullptr, quen_transliteration(cp)) << cp;
}

// The first and last code point of every row of the table.
TEST(QuenTransliteration, EveryRow) {
  // A row whose first and last are equal holds a single code point.
  struct Row {
    int first, last;
    const char* text;
  } rows[] = {
      {0x11, 0x203E, "-"},
      {0x12, 0x2056, "\""},
      {0x14, 0x2035, "'"},
      {0x80, 0x20AC, "EU"},
      {0x81, 0x34F, " "},
      {0x82, 0x201A, ","},
      {0x83, 0x192, "f"},
      {0x84, 0x84, ",,"},
      {0x85, 0x2026, "..."},
      {0x86, 0x2027, "."},
      {0x88, 0x311, "^"},
      {0x89, 0x2030, "%."},
      {0x8A, 0x218, "S"},
      {0x8B, 0x2039, "<"},
      {0x8C, 0x152, "OE"},
      {0x8E, 0x224, "Z"},
      {0x95, 0x2055, "*"},
      {0x98, 0x2053, "~"},
      {0x99, 0x2122, "TM"},
      {0x9B, 0x203A, ">"},
      {0x9C, 0x153, "oe"},
      {0x9E, 0x225, "z"},
      {0x9F, 0x2E0, "Y"},
      {0xA1, 0x20B, "i"},
      {0xA2, 0x23C, "c"},
      {0xA3, 0x20A4, "L"},
      {0xA4, 0xA4, "$"},
      {0xA5, 0xA5, "YEN"},
      {0xA6, 0x1C0, "|"},
      {0xA9, 0xA9, "(C)"},
      {0xAA, 0x4D3, "a"},
      {0xAB, 0xAB, "<<"},
      {0xAC, 0x1C3, "!"},
      {0xAE, 0xAE, "(R)"},
      {0xB1, 0xB1, "+-"},
      {0xB2, 0xB2, "^2"},
      {0xB3, 0xB3, "^3"},
      {0xB5, 0x217, "u"},
      {0xB6, 0x1A4, "P"},
      {0xB9, 0xB9, "^1"},
      {0xBB, 0xBB, ">>"},
      {0xBC, 0xBC, "1/4"},
      {0xBD, 0xBD, "1/2"},
      {0xBE, 0xBE, "3/4"},
      {0xBF, 0x203D, "?"},
      {0xC0, 0x4D2, "A"},
      {0xC4, 0xC4, "Ae"},
      {0xC6, 0x4D4, "AE"},
      {0xC7, 0x23B, "C"},
      {0xC8, 0x4D6, "E"},
      {0xCC, 0x20A, "I"},
      {0xD0, 0x18A, "D"},
      {0xD1, 0x1F8, "N"},
      {0xD2, 0x4E6, "O"},
      {0xD6, 0xD6, "Oe"},
      {0xD7, 0x353, "x"},
      {0xD9, 0x216, "U"},
      {0xDC, 0xDC, "Ue"},
      {0xDF, 0xDF, "ss"},
      {0xE4, 0x4D5, "ae"},
      {0xE8, 0x4D7, "e"},
      {0xF0, 0x4E7, "o"},
      {0xF1, 0x235, "n"},
      {0xF7, 0x2044, "/"},
      {0xFC, 0xFC, "ue"},
      {0xFD, 0x2B8, "y"},
      {0xFE, 0x1A5, "p"},
      {0x10F, 0x221, "d"},
      {0x11C, 0x1F4, "G"},
      {0x11D, 0x1F5, "g"},
      {0x124, 0x21E, "H"},
      {0x125, 0x2B1, "h"},
      {0x132, 0x132, "IJ"},
      {0x133, 0x133, "ij"},
      {0x134, 0x134, "J"},
      {0x135, 0x2B2, "j"},
      {0x136, 0x1E8, "K"},
      {0x137, 0x1E9, "k"},
      {0x13A, 0x2E1, "l"},
      {0x154, 0x212, "R"},
      {0x155, 0x2B6, "r"},
      {0x15B, 0x2E2, "s"},
      {0x162, 0x23E, "T"},
      {0x163, 0x236, "t"},
      {0x174, 0x174, "W"},
      {0x175, 0x2B7, "w"},
      {0x180, 0x185, "b"},
      {0x181, 0x181, "B"},
      {0x191, 0x191, "F"},
      {0x194, 0x1B2, "V"},
      {0x195, 0x195, "hj"},
      {0x19B, 0x19B, "la"},
      {0x19C, 0x19C, "m"},
      {0x19F, 0x19F, "O-"},
      {0x1A2, 0x1A2, "Q"},
      {0x1A3, 0x1A3, "q"},
      {0x1B7, 0x21D, "3"},
      {0x1BB, 0x1BB, "2"},
      {0x1BC, 0x1BD, "5"},
      {0x1BE, 0x1BE, "ts"},
      {0x1BF, 0x1BF, "v"},
      {0x1C1, 0x2016, "||"},
      {0x1C4, 0x1F1, "DZ"},
      {0x1C5, 0x1F2, "Dz"},
      {0x1C6, 0x1F3, "dz"},
      {0x1C7, 0x1C7, "LJ"},
      {0x1C8, 0x1C8, "Lj"},
      {0x1C9, 0x1C9, "lj"},
      {0x1CA, 0x1CA, "NJ"},
      {0x1CB, 0x1CB, "Nj"},
      {0x1CC, 0x1CC, "nj"},
      {0x1F6, 0x1F6, "Hu"},
      {0x1FE, 0x1FE, "O/"},
      {0x1FF, 0x1FF, "o/"},
      {0x222, 0x223, "8"},
      {0x238, 0x238, "db"},
      {0x239, 0x239, "qp"},
      {0x2BE, 0x357, ")"},
      {0x2BF, 0x351, "("},
      {0x2CD, 0x35F, "_"},
      {0x2D0, 0x205A, ":"},
      {0x2D6, 0x31F, "+"},
      {0x2ED, 0x2017, "="},
      {0x308, 0x2025, ".."},
      {0x35A, 0x35A, "(inf)"},
      {0x37E, 0x204F, ";"},
      {0x203C, 0x203C, "!!"},
      {0x2047, 0x2047, "??"},
      {0x2048, 0x2048, "?!"},
      {0x2049, 0x2049, "!?"},
      {0x2052, 0x2052, "%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Only the two ends of each row are checked, not the code points between them.
    for (int cp : {row.first, row.last}) {
      const char* text = quen_transliteration(cp);
      ASSERT_NE(nullptr, text) << std::hex << cp;
      EXPECT_STREQ(row.text, text) << std::hex << cp;
    }
  }
}

}  // namespace
