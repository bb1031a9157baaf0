// Pixels of a whole X screen and of image files, for tests that look at a
// program's window from outside.
//
// screenshot() grabs the screen of $DISPLAY with ImageMagick's import;
// read_rgba_image() decodes an image file with ImageMagick's stream. An
// Image is a plain value: use from one thread at a time.

#ifndef TESTS_SUPPORT_SCREEN_IMAGE_H
#define TESTS_SUPPORT_SCREEN_IMAGE_H

#include <ostream>
#include <string>

namespace quen_test {

// One 8-bit RGB colour.
struct Pixel {
  int red, green, blue;
  bool operator==(const Pixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
  // Within 3 of o in each channel (scaling and alpha rounding).
  bool near(const Pixel& o) const;
  // At least 200 in each channel: text drawn in white.
  bool bright() const { return red >= 200 && green >= 200 && blue >= 200; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& p);

// Raw 8-bit pixels, rows top down: RGB, or RGBA (channels 4), whose alpha
// at() applies over black.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::string bytes;

  // Whether bytes holds exactly width by height pixels.
  bool valid() const { return bytes.size() == static_cast<size_t>(width) * height * channels; }
  // The colour at x, y. REQUIRES: valid(), 0 <= x < width, 0 <= y < height.
  Pixel at(int x, int y) const;
  // Bright pixels in the rectangle of w by h pixels at left, top.
  // REQUIRES: valid(), the rectangle inside the image.
  int bright_pixels(int left, int top, int w, int h) const;
};

// The whole screen of $DISPLAY, which is width by height pixels. On
// failure, a test failure and an image that is not valid().
Image screenshot(int width, int height);

// The image file at path, which is width by height pixels, as RGBA. On
// failure, a test failure and an image that is not valid().
Image read_rgba_image(const std::string& path, int width, int height);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_SCREEN_IMAGE_H
