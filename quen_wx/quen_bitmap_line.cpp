// The line primitives of quen_bitmap, drawn pixel by pixel through
// DrawPixel, which clips.

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "quen_wx/quen_bitmap.h"

void quen_bitmap::DrawLine(int x1, int y1, int x2, int y2, const quen_color& color) {
  if (x1 == x2 && y1 == y2) {
    DrawPixel(x1, y1, color);
    return;
  }
  // Differences are taken in 64 bits, so end points at opposite ends of the int range cannot
  // overflow.
  const int64_t dx = std::llabs(int64_t{x1} - x2), dy = std::llabs(int64_t{y1} - y2);
  // Equal extents, such as a 45-degree line, take y as the major axis.
  const bool x_major = dx > dy;
  // Walk the major axis upwards from the end point with the smaller major
  // coordinate; the minor coordinate moves when the error goes negative.
  int major_from = x_major ? x1 : y1, major_to = x_major ? x2 : y2;
  int minor = x_major ? y1 : x1, minor_to = x_major ? y2 : x2;
  if (major_from > major_to) {
    std::swap(major_from, major_to);
    std::swap(minor, minor_to);
  }
  const int64_t major_delta = x_major ? dx : dy, minor_delta = x_major ? dy : dx;
  const int minor_step = minor_to > minor ? 1 : -1;
  // Traced from (0,0) to (4,2): err starts at 2, giving pixels (0,0) and (1,0). Then err falls to
  // -2, is raised back to 2 and y moves, giving (2,1), (3,1) and (4,2).
  int64_t err = major_delta / 2;
  // The counter is 64-bit, so a major end of INT_MAX still ends the loop.
  for (int64_t m = major_from; m <= major_to; ++m) {
    const int at = static_cast<int>(m);
    if (x_major) DrawPixel(at, minor, color);
    else DrawPixel(minor, at, color);
    err -= minor_delta;
    if (err < 0) {
      err += major_delta;
      minor += minor_step;
    }
  }
}

// Draws from (x1, y1) in color1 towards (x2, y2), each channel advancing by a fixed 8.8 step per
// pixel. Equal extents again take y as major, and coinciding end points give one pixel in color1.
void quen_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, const quen_color& color1,
                                   const quen_color& color2) {
  const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
  const bool x_major = dx > dy;
  const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  int64_t red = int64_t{color1.red} * 256, green = int64_t{color1.green} * 256,
          blue = int64_t{color1.blue} * 256;
  // Dividing by major + 1 stops one step short of color2. For example, 0 to 255 over major 4 gives
  // a step of 13056, so the five pixels get 0, 51, 102, 153 and 204.
  const int64_t red_step = (int64_t{color2.red} * 256 - red) / (major + 1),
                green_step = (int64_t{color2.green} * 256 - green) / (major + 1),
                blue_step = (int64_t{color2.blue} * 256 - blue) / (major + 1);
  // The minor coordinate moves each time err, started at minus half the major extent, turns
  // non-negative after adding the minor extent.
  int64_t err = -(major / 2);
  int position = x_major ? x1 : y1;
  const int end = x_major ? x2 : y2;
  int other = x_major ? y1 : x1;
  const int other_step = (x_major ? y2 > y1 : x2 > x1) ? 1 : -1;
  const int step = end > position ? 1 : -1;
  for (;;) {
    const int r = static_cast<int>(red >> 8), g = static_cast<int>(green >> 8),
              b = static_cast<int>(blue >> 8);
    if (x_major) DrawPixel(position, other, r, g, b);
    else DrawPixel(other, position, r, g, b);
    err += minor;
    // A straight line (minor 0) never leaves its row or column.
    if (minor > 0 && err >= 0) {
      other += other_step;
      err -= major;
    }
    red += red_step;
    green += green_step;
    blue += blue_step;
    // Testing before stepping ends exactly on the end point, so position never steps past it and
    // cannot overflow.
    if (position == end) break;
    position += step;
  }
}
