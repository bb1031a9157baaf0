/*
 * Reads pixels out of an Image and fills Images from external commands. screenshot and
 * read_rgba_image fix the width, height and channel count, then pass bytes to run_command to
 * receive the command's output, so the caller learns through valid() whether that output had
 * exactly the expected size.
 */
#include "tests/support/screen_image.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace quen_test {

bool Pixel::near(const Pixel& o) const {
  return abs(red - o.red) <= 3 && abs(green - o.green) <= 3 && abs(blue - o.blue) <= 3;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// The pixel starts at (y * width + x) * channels, computed in size_t. For example, width 100,
// RGBA, at (2, 1) gives 408. With alpha, each colour is scaled by alpha / 255, so white with alpha
// 128 becomes 128 in each channel.
Pixel Image::at(int x, int y) const {
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<size_t>(y) * width + x) * channels;
  return channels == 4 ? Pixel{p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255} : Pixel{p[0], p[1], p[2]};
}

// Counts through at(), without bounds checks.
int Image::bright_pixels(int left, int top, int w, int h) const {
  int count = 0;
  for (int y = top; y < top + h; ++y) {
    for (int x = left; x < left + w; ++x) count += at(x, y).bright() ? 1 : 0;
  }
  return count;
}

// width and height are trusted, not read from the screen.
Image screenshot(int width, int height) {
  Image shot{width, height, 3, ""};
  EXPECT_EQ(0, run_command({"import", "-window", "root", "-depth", "8", "rgb:-"}, &shot.bytes));
  return shot;
}

Image read_rgba_image(const std::string& path, int width, int height) {
  Image image{width, height, 4, ""};
  EXPECT_EQ(0, run_command({"stream", "-map", "rgba", "-storage-type", "char", path, "-"}, &image.bytes));
  return image;
}

}  // namespace quen_test
