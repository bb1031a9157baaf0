// The in-house software bitmap: a 32-bit toolkit bitmap (red, green, blue,
// alpha; 8 bits each) on which the program draws pixel by pixel through the
// toolkit's raw pixel access, without device contexts. Self-painted windows
// keep one as their backing store, the launcher loads its splash logo into
// one, and text is drawn onto it from the glyph bitmaps of a quen_font.
//
// Coordinates are integer pixel positions, (0, 0) at the top left, x growing
// right and y growing down. Every primitive clips to the bitmap. A colour is
// stored by writing the low 8 bits of each component; drawing never blends
// unless the primitive says so, and leaves alpha alone unless it says so.
//
// The area primitives (clear, rectangles, gradients, circle, bitmap and
// glyph copies) take pixel access once per call. When access cannot be had
// (an invalid bitmap, or one whose pixels are not 32 bits with alpha, which
// can happen to one made from a wxImage without alpha) they draw nothing and
// say so in the debug log at level 2 or above. DrawPixel takes access on
// every call; the lines and the polygon are built from it and are meant for
// small drawings.
//
// Copies are deep: drawing into a copy never changes the original.
//
// Thread safety: bitmaps are created and drawn on the GUI thread only.

#ifndef QUEN_WX_QUEN_BITMAP_H
#define QUEN_WX_QUEN_BITMAP_H

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "quen_wx/quen_color.h"

class quen_font;

class quen_bitmap : public wxBitmap {
 public:
  // A bitmap of width x height at depth 32 with alpha 255 everywhere; the
  // colour channels hold whatever the toolkit put there. A width or height
  // of 0 or less gives an invalid bitmap of size 0 x 0 on which every
  // primitive fails.
  quen_bitmap(int width, int height);
  // 16 x 16.
  quen_bitmap();
  // The image converted at the depth it needs, alpha channel included;
  // alpha is not reset. Drawing needs 32-bit pixels: give the image an
  // alpha channel (wxImage::InitAlpha) first. An invalid image gives an
  // invalid bitmap.
  explicit quen_bitmap(const wxImage& image);
  // Deep copies of the source's pixels.
  quen_bitmap(const quen_bitmap& source);
  quen_bitmap& operator=(const quen_bitmap& source);
  ~quen_bitmap() override;

  // The toolkit bitmap's size; 0 for an invalid bitmap.
  int GetHeight() const override;
  int GetWidth() const override;

  // Sets the alpha of every pixel to 255; colours are kept.
  void InitClearAlpha();

  // Sets red, green and blue of pixel (x, y); alpha is untouched. Pixels
  // outside the bitmap are ignored; no message is written.
  void DrawPixel(int x, int y, const quen_color& color);
  void DrawPixel(int x, int y, int red, int green, int blue);

  // Every pixel becomes color with alpha 255.
  void Clear(const quen_color& color);

  // One-colour Bresenham line, both end points included.
  void DrawLine(int x1, int y1, int x2, int y2, const quen_color& color);

  // Line walked from (x1, y1) to (x2, y2) whose colour runs in 8.8 fixed
  // point from color1 (exactly, at the first point) towards color2 (which
  // the last point falls short of by up to one step).
  void DrawGradientLine(int x1, int y1, int x2, int y2, const quen_color& color1,
                        const quen_color& color2);

  // The rectangle between the two corner points, both included, in any
  // order.
  void DrawFilledRectangle(int x1, int y1, int x2, int y2, const quen_color& color);

  // Filled rectangles whose colour runs from color1 towards color2, left to
  // right (X) or top to bottom (Y). The ramp is fixed by the whole
  // rectangle: step = (color2 - color1) * 256 / (extent + 2), added once
  // before each column (row) is written, so neither end colour is reached
  // and a part cut off on the left (top) does not shift the colours.
  void DrawXGradientRectangle(int x1, int y1, int x2, int y2, const quen_color& color1,
                              const quen_color& color2);
  void DrawYGradientRectangle(int x1, int y1, int x2, int y2, const quen_color& color1,
                              const quen_color& color2);

  // Filled disc; row y spans cx +- sqrt(r * r + r - (y - cy)^2), so radius 0
  // is one pixel and radius 1 a 3 x 3 square. A negative radius counts as 0.
  void DrawFilledCircle(int cx, int cy, int radius, const quen_color& color);

  // Polygon of count points (3 to 999; others are refused with a message at
  // log level 1) moved by the offsets, filled scan line by scan line with
  // even-odd pairing in fill_color, then outlined in outline_color.
  void DrawPolygon(int count, const wxPoint* points, int x_offset, int y_offset,
                   const quen_color& outline_color, const quen_color& fill_color);

  // Copies all four channels of source to (x, y), clipped.
  void DrawBitmapIgnoreAlpha(const quen_bitmap& source, int x, int y);

  // Writes the source's colours scaled by its alpha, (channel * alpha) >> 8,
  // to (x, y), clipped: the source is composited over black, and this
  // bitmap's alpha is kept.
  void DrawBitmapUseAlpha(const quen_bitmap& source, int x, int y);

  // Text from font's glyphs (see quen_font.h); text is a NUL-terminated
  // byte string, each byte looked up by its low 7 bits, bytes without a
  // glyph skipped. There is no line breaking.

  // Sets *width to the sum of the glyph widths and *height to the height of
  // the last glyph found (0 when none is). A null text leaves both alone.
  void GetTextSize(quen_font* font, const char* text, int* width, int* height);

  // Draws text with its top-left corner at (x, y), each glyph box painted
  // from background (coverage 0) to foreground (coverage 255). Nothing is
  // drawn when y > height, x > width, or the text is null or empty.
  void RenderText(quen_font* font, const char* text, int x, int y, const quen_color& foreground,
                  const quen_color& background);

  // As RenderText, but each glyph is blended over the bitmap by its coverage
  // and coverage 0 leaves the pixel as it is.
  void RenderTextTransparent(quen_font* font, const char* text, int x, int y,
                             const quen_color& foreground);

  // One glyph at (x, y), opaque or blended; clipped like the bitmap copies.
  void DrawTextGlyph(const quen_bitmap& glyph, int x, int y, const quen_color& foreground,
                     const quen_color& background);
  void DrawTextGlyphTransparent(const quen_bitmap& glyph, int x, int y,
                                const quen_color& foreground);
};

#endif  // QUEN_WX_QUEN_BITMAP_H
