// The area primitives of quen_bitmap: filled and gradient rectangles and the
// filled circle. Arithmetic is done in 64 bits so that extreme coordinates
// and components cannot overflow; within the int range the results are
// those of plain int arithmetic.

#include <cmath>
#include <cstdint>
#include <utility>

#include "quen_wx/quen_bitmap.h"
#include "quen_wx/quen_bitmap_pixels.h"

namespace {

// An inclusive rectangle with its corners in order.
struct Area {
  int64_t xmin, xmax, ymin, ymax;
};

Area ordered(int x1, int y1, int x2, int y2) {
  return Area{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

bool reaches(const Area& a, const quen_bitmap_pixels& p) {
  return a.xmax >= 0 && a.ymax >= 0 && a.xmin < p.GetWidth() && a.ymin < p.GetHeight();
}

Area clipped(const Area& a, const quen_bitmap_pixels& p) {
  return Area{std::max<int64_t>(a.xmin, 0), std::min<int64_t>(a.xmax, p.GetWidth() - 1),
              std::max<int64_t>(a.ymin, 0), std::min<int64_t>(a.ymax, p.GetHeight() - 1)};
}

// Fills the clipped rectangle of a with the colour.
void fill(const quen_bitmap_pixels& pixels, const Area& a, int64_t red, int64_t green,
          int64_t blue) {
  for (int64_t y = a.ymin; y <= a.ymax; ++y) {
    for (int64_t x = a.xmin; x <= a.xmax; ++x)
      quen_set_rgb(pixels.at(static_cast<int>(x), static_cast<int>(y)), static_cast<int>(red),
                   static_cast<int>(green), static_cast<int>(blue));
  }
}

// One colour channel of a gradient in 8.8 fixed point.
struct Ramp {
  int64_t value, step;
  Ramp(int from, int to, int64_t extent)
      : value(int64_t{from} * 256), step((int64_t{to} * 256 - int64_t{from} * 256) / (extent + 2)) {}
  int64_t next() { return (value += step) >> 8; }
};

// The gradient rectangles: the colour advances one step before each line
// across the ramp's axis (columns for along_x, rows otherwise).
void gradient(const quen_bitmap_pixels& pixels, const Area& whole, const quen_color& c1,
              const quen_color& c2, bool along_x) {
  const int64_t extent = along_x ? whole.xmax - whole.xmin : whole.ymax - whole.ymin;
  Ramp red(c1.red, c2.red, extent), green(c1.green, c2.green, extent),
      blue(c1.blue, c2.blue, extent);
  const Area a = clipped(whole, pixels);
  const int64_t first = along_x ? a.xmin : a.ymin;
  const int64_t last = along_x ? a.xmax : a.ymax;
  for (int64_t i = first; i <= last; ++i) {
    Area line = a;
    if (along_x) line.xmin = line.xmax = i;
    else line.ymin = line.ymax = i;
    fill(pixels, line, red.next(), green.next(), blue.next());
  }
}

void gradient_rectangle(quen_bitmap& bitmap, const char* message, int x1, int y1, int x2,
                        int y2, const quen_color& c1, const quen_color& c2, bool along_x) {
  quen_bitmap_pixels pixels(bitmap, message);
  const Area whole = ordered(x1, y1, x2, y2);
  if (reaches(whole, pixels)) gradient(pixels, whole, c1, c2, along_x);
}

}  // namespace

void quen_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, const quen_color& color) {
  quen_bitmap_pixels pixels(*this, "Error in quen_bitmap::DrawFilledRectangle(), pixel data failed?\n");
  const Area whole = ordered(x1, y1, x2, y2);
  if (reaches(whole, pixels)) fill(pixels, clipped(whole, pixels), color.red, color.green, color.blue);
}

void quen_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, const quen_color& color1,
                                         const quen_color& color2) {
  gradient_rectangle(*this, "Error in quen_bitmap::DrawXGradientRectangle(), pixel data failed?\n",
                     x1, y1, x2, y2, color1, color2, true);
}

void quen_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, const quen_color& color1,
                                         const quen_color& color2) {
  gradient_rectangle(*this, "Error in quen_bitmap::DrawYGradientRectangle(), pixel data failed?\n",
                     x1, y1, x2, y2, color1, color2, false);
}

void quen_bitmap::DrawFilledCircle(int cx, int cy, int radius, const quen_color& color) {
  quen_bitmap_pixels pixels(*this, "Error in quen_bitmap::DrawFilledCircle(), pixel data failed?\n");
  const int64_t r = std::max(radius, 0);
  const int64_t w = pixels.GetWidth(), h = pixels.GetHeight();
  if (cy - r >= h || cy + r < 0) return;
  for (int64_t y = std::max<int64_t>(cy - r, 0); y <= std::min(cy + r, h - 1); ++y) {
    // r * r + r rounds the outline outwards: radius 1 gives a 3 x 3 square.
    const int64_t q = std::max<int64_t>(r * r + r - (y - cy) * (y - cy), 0);
    const int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(static_cast<float>(q))));
    if (cx - half >= w || cx + half < 0) continue;
    fill(pixels, Area{std::max<int64_t>(cx - half, 0), std::min(cx + half, w - 1), y, y},
         color.red, color.green, color.blue);
  }
}
