// Reading a bitmap's pixels back in GUI tests, through the toolkit's own raw
// access (wxAlphaPixelData), independently of the code under test.
//
// picture() draws a bitmap as text rows, one character per pixel, so that an
// expected drawing can be written as a table of strings. Only for test
// programs that link the toolkit; GUI thread only.

#ifndef TESTS_SUPPORT_PIXEL_PICTURE_H
#define TESTS_SUPPORT_PIXEL_PICTURE_H

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/rawbmp.h>

#include <ostream>
#include <string>
#include <vector>

namespace quen_test {

struct Rgba {
  int red, green, blue, alpha;
  bool operator==(const Rgba& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << p.red << ", " << p.green << ", " << p.blue << ", alpha " << p.alpha << ")";
}

// Visits every pixel of a 32-bit bitmap with alpha: visit(x, y, pixel
// iterator). Fails the test when the pixels cannot be read.
template <typename Visit>
void for_each_pixel(wxBitmap& bitmap, Visit visit) {
  wxAlphaPixelData data(bitmap);
  if (!data) {
    ADD_FAILURE() << "cannot read the bitmap's pixels";
    return;
  }
  wxAlphaPixelData::Iterator row(data);
  for (int y = 0; y < data.GetHeight(); ++y, row.OffsetY(data, 1)) {
    wxAlphaPixelData::Iterator p = row;
    for (int x = 0; x < data.GetWidth(); ++x, ++p) visit(x, y, p);
  }
}

inline Rgba read_pixel(wxBitmap& bitmap, int x, int y) {
  Rgba found{-1, -1, -1, -1};
  for_each_pixel(bitmap, [&](int px, int py, wxAlphaPixelData::Iterator& p) {
    if (px == x && py == y) found = Rgba{p.Red(), p.Green(), p.Blue(), p.Alpha()};
  });
  return found;
}

// Sets every pixel to the colour and alpha.
inline void fill_pixels(wxBitmap& bitmap, const Rgba& c) {
  for_each_pixel(bitmap, [&](int, int, wxAlphaPixelData::Iterator& p) {
    p.Red() = c.red;
    p.Green() = c.green;
    p.Blue() = c.blue;
    p.Alpha() = c.alpha;
  });
}

// Sets one pixel to the colour and alpha.
inline void write_pixel(wxBitmap& bitmap, int x, int y, const Rgba& c) {
  for_each_pixel(bitmap, [&](int px, int py, wxAlphaPixelData::Iterator& p) {
    if (px != x || py != y) return;
    p.Red() = c.red;
    p.Green() = c.green;
    p.Blue() = c.blue;
    p.Alpha() = c.alpha;
  });
}

// The bitmap's colours as rows of characters: '.' black, '#' white, 'o'
// red, 'f' blue, '?' anything else. Alpha is ignored.
inline std::vector<std::string> picture(wxBitmap& bitmap) {
  std::vector<std::string> rows;
  for_each_pixel(bitmap, [&](int x, int y, wxAlphaPixelData::Iterator& p) {
    if (x == 0) rows.emplace_back();
    const int r = p.Red(), g = p.Green(), b = p.Blue();
    char c = '?';
    if (r == 0 && g == 0 && b == 0) c = '.';
    else if (r == 255 && g == 255 && b == 255) c = '#';
    else if (r == 255 && g == 0 && b == 0) c = 'o';
    else if (r == 0 && g == 0 && b == 255) c = 'f';
    rows[y] += c;
  });
  return rows;
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_PIXEL_PICTURE_H
