/*
 * Creates, copies and writes pixels of quen_bitmap through quen_bitmap_pixels. Each primitive
 * opens pixel access once, passing an error message to log or null for silence.
 */
#include "quen_wx/quen_bitmap.h"

#include "quen_wx/quen_bitmap_pixels.h"

namespace {

// A fresh toolkit bitmap holding a copy of source's pixels; an invalid
// bitmap for an invalid source.
wxBitmap deep_copy(const wxBitmap& source) {
  if (!source.IsOk()) return wxBitmap();
  // GetSubBitmap over the whole area yields a bitmap with its own pixels, unlike a plain wxBitmap
  // copy, which shares them.
  return source.GetSubBitmap(wxRect(0, 0, source.GetWidth(), source.GetHeight()));
}

}  // namespace

quen_bitmap::quen_bitmap(int width, int height) {
  // The toolkit refuses empty bitmaps with an assertion; they stay invalid.
  if (width <= 0 || height <= 0) return;
  Create(width, height, 32);
  // The new pixels start with alpha 255.
  InitClearAlpha();
}

quen_bitmap::quen_bitmap() : quen_bitmap(16, 16) {}

quen_bitmap::quen_bitmap(const wxImage& image) {
  // Depth -1 lets the toolkit choose the depth for the image. An invalid image leaves this bitmap
  // invalid.
  if (image.IsOk()) wxBitmap::operator=(wxBitmap(image, -1, 1.0));
}

quen_bitmap::quen_bitmap(const quen_bitmap& source) : wxBitmap(deep_copy(source)) {}

quen_bitmap& quen_bitmap::operator=(const quen_bitmap& source) {
  wxBitmap::operator=(deep_copy(source));
  return *this;
}

quen_bitmap::~quen_bitmap() {}

int quen_bitmap::GetHeight() const { return IsOk() ? wxBitmap::GetHeight() : 0; }

int quen_bitmap::GetWidth() const { return IsOk() ? wxBitmap::GetWidth() : 0; }

void quen_bitmap::InitClearAlpha() {
  quen_bitmap_pixels pixels(*this, "Error in quen_bitmap::ClearAlpha(), pixel data failed?\n");
  for (int y = 0; y < pixels.GetHeight(); ++y) {
    for (int x = 0; x < pixels.GetWidth(); ++x) pixels.at(x, y)[kQuenAlpha] = 255;
  }
}

void quen_bitmap::DrawPixel(int x, int y, const quen_color& color) {
  DrawPixel(x, y, color.red, color.green, color.blue);
}

void quen_bitmap::DrawPixel(int x, int y, int red, int green, int blue) {
  // Negative coordinates are rejected before pixel access is taken; the upper bounds are checked
  // against the accessed size.
  if (x < 0 || y < 0) return;
  quen_bitmap_pixels pixels(*this, nullptr);
  if (x < pixels.GetWidth() && y < pixels.GetHeight()) quen_set_rgb(pixels.at(x, y), red, green, blue);
}

void quen_bitmap::Clear(const quen_color& color) {
  quen_bitmap_pixels pixels(*this, "Error in quen_bitmap::Clear(), pixel data failed?\n");
  for (int y = 0; y < pixels.GetHeight(); ++y) {
    for (int x = 0; x < pixels.GetWidth(); ++x) {
      unsigned char* p = pixels.at(x, y);
      quen_set_rgb(p, color.red, color.green, color.blue);
      // Unlike DrawPixel, Clear also resets alpha to 255.
      p[kQuenAlpha] = 255;
    }
  }
}
