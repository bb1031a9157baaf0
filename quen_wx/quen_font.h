// Fonts for drawing text onto quen_bitmaps.
//
// A quen_font is a table of 128 glyph bitmaps, one per 7-bit character code
// (null for a character without a glyph). A glyph is the character's advance
// width by the line height; its green channel is the coverage, 0 for
// background up to 255 for full foreground (red, blue and alpha are not
// read). quen_bitmap::RenderText and its relatives draw from the table.
//
// Thread safety: GUI thread only, like the bitmaps.

#ifndef QUEN_WX_QUEN_FONT_H
#define QUEN_WX_QUEN_FONT_H

#include <wx/font.h>

#include "quen_wx/quen_bitmap.h"

class quen_font {
 public:
  static const int kGlyphCount = 128;

  // A font without glyphs.
  quen_font();
  // Deletes the glyphs.
  ~quen_font();
  quen_font(const quen_font&) = delete;
  quen_font& operator=(const quen_font&) = delete;

  // Replaces all glyphs with the printable ASCII characters (32 to 126) of
  // font, drawn white on black with the toolkit's text drawing, and sets
  // line_height. Returns the number of glyphs made; 0 (and no glyphs) for an
  // invalid font. Needs the toolkit initialised (a wxApp).
  int create(const wxFont& font);

  // Makes glyph (owned from now on; may be null) the glyph of code & 127,
  // deleting the one it replaces.
  void set_glyph(int code, quen_bitmap* glyph);

  // Deletes every glyph.
  void clear();

  // Height of the glyphs made by create(); 0 before.
  int line_height;
  // The glyph of each character code, owned; null for none.
  quen_bitmap* glyphs[kGlyphCount];
};

#endif  // QUEN_WX_QUEN_FONT_H
