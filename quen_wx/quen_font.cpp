/*
 * Builds and owns a 128-slot table of glyph bitmaps rendered from a toolkit font. set_glyph is the
 * one place a slot is freed and replaced, and both clear and create go through it. create clears
 * first, then measures each printable character on a memory device context. It renders each
 * character white on black into its own canvas and stores the result with an alpha channel.
 */
#include "quen_wx/quen_font.h"

#include <wx/dcmemory.h>

quen_font::quen_font() : line_height(0), glyphs() {}

quen_font::~quen_font() { clear(); }

void quen_font::set_glyph(int code, quen_bitmap* glyph) {
  // Masking keeps any code in range: 200 goes to slot 72.
  quen_bitmap*& slot = glyphs[code & (kGlyphCount - 1)];
  delete slot;
  slot = glyph;
}

void quen_font::clear() {
  for (int code = 0; code < kGlyphCount; ++code) set_glyph(code, nullptr);
  line_height = 0;
}

int quen_font::create(const wxFont& font) {
  clear();
  if (!font.IsOk()) return 0;
  wxBitmap probe(1, 1, 24);
  wxMemoryDC dc(probe);
  dc.SetFont(font);
  const int height = dc.GetCharHeight();
  if (height <= 0) return 0;
  int made = 0;
  for (int code = 32; code < 127; ++code) {
    const wxString text(static_cast<wxUniChar>(code));
    wxCoord width = 0, unused = 0;
    dc.GetTextExtent(text, &width, &unused);
    if (width <= 0) continue;
    wxBitmap canvas(width, height, 24);
    dc.SelectObject(canvas);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(text, 0, 0);
    dc.SelectObject(probe);
    // An alpha channel makes the glyph a 32-bit bitmap the primitives can
    // read.
    wxImage image = canvas.ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    set_glyph(code, new quen_bitmap(image));
    ++made;
  }
  line_height = height;
  return made;
}
