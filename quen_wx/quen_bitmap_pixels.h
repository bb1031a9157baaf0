// Raw pixel access for the drawing primitives of quen_bitmap; not for other
// callers.
//
// quen_bitmap_pixels takes the toolkit's 32-bit raw access to a bitmap for
// its lifetime and releases it, marking the bitmap as using alpha, when it
// is destroyed. quen_blit walks the clipped overlap of a source placed at
// (x, y) on a destination, the rule shared by the bitmap and glyph copies.
//
// Thread safety: GUI thread only, like the bitmaps.

#ifndef QUEN_WX_QUEN_BITMAP_PIXELS_H
#define QUEN_WX_QUEN_BITMAP_PIXELS_H

#include <wx/bitmap.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <cstdint>

// Byte offsets of the channels inside a pixel, in the toolkit's order.
enum {
  kQuenRed = wxAlphaPixelFormat::RED,
  kQuenGreen = wxAlphaPixelFormat::GREEN,
  kQuenBlue = wxAlphaPixelFormat::BLUE,
  kQuenAlpha = wxAlphaPixelFormat::ALPHA,
};

class quen_bitmap_pixels : public wxPixelDataBase {
 public:
  // Takes access to bitmap's pixels. On failure ok() is false, the size is
  // 0 x 0, and failure_message (when not null) is written to the debug log
  // at level 2 or above. bitmap must outlive this object.
  quen_bitmap_pixels(const wxBitmap& bitmap, const char* failure_message);
  ~quen_bitmap_pixels();
  quen_bitmap_pixels(const quen_bitmap_pixels&) = delete;
  quen_bitmap_pixels& operator=(const quen_bitmap_pixels&) = delete;

  bool ok() const { return base_ != nullptr; }

  // The pixel at (x, y), which must lie inside the bitmap.
  unsigned char* at(int x, int y) const {
    return base_ + static_cast<intptr_t>(y) * m_stride + static_cast<intptr_t>(x) * 4;
  }

 private:
  wxBitmap& bitmap_;
  unsigned char* base_;
};

// Red, green and blue of pixel p := the low 8 bits of the components.
inline void quen_set_rgb(unsigned char* p, int red, int green, int blue) {
  p[kQuenRed] = static_cast<unsigned char>(red);
  p[kQuenGreen] = static_cast<unsigned char>(green);
  p[kQuenBlue] = static_cast<unsigned char>(blue);
}

// Takes access to dest and then to source (logging dest_message or
// source_message at level 2 when one fails, and drawing nothing), then calls
// op(dest_pixel, source_pixel) for every destination pixel from max(x, 0) to
// min(x + source width, dest width), exclusive, and likewise for rows; the
// destination pixel (d, e) meets source pixel (d - x, e - y).
template <typename PixelOp>
void quen_blit(const wxBitmap& dest, const wxBitmap& source, int x, int y,
               const char* dest_message, const char* source_message, PixelOp op) {
  quen_bitmap_pixels to(dest, dest_message);
  if (!to.ok()) return;
  quen_bitmap_pixels from(source, source_message);
  if (!from.ok()) return;
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + from.GetWidth(), to.GetWidth());
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + from.GetHeight(), to.GetHeight());
  for (int64_t row = y0; row < y1; ++row) {
    unsigned char* d = to.at(static_cast<int>(x0), static_cast<int>(row));
    const unsigned char* s = from.at(static_cast<int>(x0 - x), static_cast<int>(row - y));
    for (int64_t column = x0; column < x1; ++column, d += 4, s += 4) op(d, s);
  }
}

#endif  // QUEN_WX_QUEN_BITMAP_PIXELS_H
