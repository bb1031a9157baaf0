// Text on quen_bitmap from the glyphs of a quen_font.

#include <cstdint>

#include "quen_wx/quen_bitmap.h"
#include "quen_wx/quen_bitmap_pixels.h"
#include "quen_wx/quen_font.h"

namespace {

// The code is masked to 0 to 127, so a char with the high bit set reads a lower slot: 200 reads
// slot 72. font is dereferenced and must not be null.
const quen_bitmap* glyph_of(const quen_font* font, char c) {
  return font->glyphs[static_cast<unsigned char>(c) & (quen_font::kGlyphCount - 1)];
}

// Coverage k of the foreground over the background, for k > 0; in 64 bits,
// so that components far outside 0 to 255 cannot overflow.
int blend(int background, int foreground, int k) {
  // Full coverage does not quite reach the foreground: 255 over 0 at k 255 gives 255 * 255 / 256 =
  // 254, and k 128 gives 127.
  return static_cast<int>(((255 - k) * int64_t{background} + k * int64_t{foreground}) / 256);
}

// Calls draw(glyph, x) for each glyph of text (none for a null text), x
// starting at the given value and advancing by each glyph's width.
template <typename DrawGlyph>
void for_each_glyph(const quen_font* font, const char* text, int x, DrawGlyph draw) {
  if (!text) return;
  for (; *text; ++text) {
    const quen_bitmap* glyph = glyph_of(font, *text);
    // A character without a glyph is skipped and does not advance x.
    if (!glyph) continue;
    draw(*glyph, x);
    x += glyph->GetWidth();
  }
}

}  // namespace

void quen_bitmap::GetTextSize(quen_font* font, const char* text, int* width, int* height) {
  // For a null text, width and height are left unchanged; a text with no glyphs gives 0 by 0.
  if (!text) return;
  *width = 0;
  *height = 0;
  // Width is the sum of the glyph widths, but height is that of the last glyph found, not the
  // tallest.
  for_each_glyph(font, text, 0, [&](const quen_bitmap& glyph, int) {
    *width += glyph.GetWidth();
    *height = glyph.GetHeight();
  });
}

void quen_bitmap::RenderText(quen_font* font, const char* text, int x, int y,
                             const quen_color& foreground, const quen_color& background) {
  // Only a start beyond the right or bottom edge is rejected here. A start on the edge or at
  // negative coordinates goes on, and the blit clips each glyph.
  if (GetHeight() < y || GetWidth() < x) return;
  for_each_glyph(font, text, x, [&](const quen_bitmap& glyph, int at) {
    DrawTextGlyph(glyph, at, y, foreground, background);
  });
}

void quen_bitmap::RenderTextTransparent(quen_font* font, const char* text, int x, int y,
                                        const quen_color& foreground) {
  if (GetHeight() < y || GetWidth() < x) return;
  for_each_glyph(font, text, x,
                 [&](const quen_bitmap& glyph, int at) { DrawTextGlyphTransparent(glyph, at, y, foreground); });
}

void quen_bitmap::DrawTextGlyph(const quen_bitmap& glyph, int x, int y,
                                const quen_color& foreground, const quen_color& background) {
  // Every pixel of the glyph's overlap is written, so the whole glyph cell, including zero
  // coverage, is painted in the background colour.
  quen_blit(*this, glyph, x, y, "Error in quen_bitmap::DrawTextGlyph(), pixel data dest failed?\n",
            "Error in quen_bitmap::DrawTextGlyph(), pixel data src failed?\n",
            [&](unsigned char* d, const unsigned char* s) {
              // Coverage is read from the green channel only.
              const int k = s[kQuenGreen];
              if (k == 0) quen_set_rgb(d, background.red, background.green, background.blue);
              else
                quen_set_rgb(d, blend(background.red, foreground.red, k),
                             blend(background.green, foreground.green, k),
                             blend(background.blue, foreground.blue, k));
            });
}

void quen_bitmap::DrawTextGlyphTransparent(const quen_bitmap& glyph, int x, int y,
                                           const quen_color& foreground) {
  quen_blit(*this, glyph, x, y,
            "Error in quen_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n",
            "Error in quen_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n",
            [&](unsigned char* d, const unsigned char* s) {
              const int k = s[kQuenGreen];
              // Zero coverage leaves the destination as it is; otherwise the foreground is blended
              // over whatever colour the destination already holds.
              if (k == 0) return;
              quen_set_rgb(d, blend(d[kQuenRed], foreground.red, k),
                           blend(d[kQuenGreen], foreground.green, k),
                           blend(d[kQuenBlue], foreground.blue, k));
            });
}
