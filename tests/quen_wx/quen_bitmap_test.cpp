// Pixel results of the software bitmap's primitives, read back through the
// toolkit's raw access. Runs under a display (xvfb-run -a).

#include "quen_wx/quen_bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/pixel_picture.h"
#include "tests/support/wx_test_app.h"

namespace {

using quen_test::picture;
using quen_test::read_pixel;
using quen_test::Rgba;
using Picture = std::vector<std::string>;

const quen_color kBlack{0, 0, 0};
const quen_color kWhite{255, 255, 255};
const quen_color kRed{255, 0, 0};
const quen_color kBlue{0, 0, 255};

Rgba opaque(int red, int green, int blue) { return Rgba{red, green, blue, 255}; }

// A w x h bitmap, black everywhere.
quen_bitmap black(int w, int h) {
  // Clear also sets every alpha to 255, so the result is fully opaque.
  quen_bitmap b(w, h);
  b.Clear(kBlack);
  return b;
}

// A w x h picture with the inclusive box (left, top)..(right, bottom) white.
Picture box(int w, int h, int left, int top, int right, int bottom) {
  // '.' stands for black and '#' for white, as picture() shows them here; a right below left or a
  // bottom above top leaves the picture all black, which the tests use for "nothing drawn".
  Picture rows(h, std::string(w, '.'));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) rows[y][x] = '#';
  return rows;
}

TEST(QuenBitmapConstruction, SizeAndOpaqueAlpha) {
  struct Case {
    // A zero or negative side makes the bitmap 0 x 0, whichever side it is.
    int width, height, expect_width, expect_height;
  } cases[] = {{5, 3, 5, 3}, {1, 1, 1, 1}, {0, 4, 0, 0}, {4, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    quen_bitmap b(c.width, c.height);
    EXPECT_EQ(c.expect_width, b.GetWidth());
    EXPECT_EQ(c.expect_height, b.GetHeight());
    // An empty bitmap has no pixels for for_each_pixel to visit.
    if (c.expect_width == 0) continue;
    // Every pixel of a new bitmap starts at alpha 255.
    quen_test::for_each_pixel(b, [](int, int, wxAlphaPixelData::Iterator& p) { EXPECT_EQ(255, p.Alpha()); });
  }
  // The default constructor gives 16 x 16.
  quen_bitmap fallback;
  EXPECT_EQ(16, fallback.GetWidth());
  EXPECT_EQ(16, fallback.GetHeight());
}

TEST(QuenBitmapConstruction, FromImageKeepsItsAlphaAndColours) {
  wxImage image(3, 2);
  image.InitAlpha();
  image.SetRGB(1, 0, 1, 2, 3);
  // Alpha 10 on pixel (1, 0) shows that the image's alpha survives the conversion.
  image.SetAlpha(1, 0, 10);
  quen_bitmap b(image);
  ASSERT_EQ(3, b.GetWidth());
  ASSERT_EQ(2, b.GetHeight());
  EXPECT_EQ((Rgba{1, 2, 3, 10}), read_pixel(b, 1, 0));
  // DrawPixel changes the colour only; the alpha of 10 stays.
  b.DrawPixel(1, 0, kWhite);
  EXPECT_EQ((Rgba{255, 255, 255, 10}), read_pixel(b, 1, 0));
}

TEST(QuenBitmapConstruction, CopiesAreDeep) {
  quen_bitmap original = black(4, 3);
  original.DrawPixel(2, 1, kRed);
  // A pixel that is not opaque, written directly, so the copies must carry alpha as well as
  // colour.
  quen_test::write_pixel(original, 3, 2, Rgba{9, 8, 7, 6});
  const Picture before = picture(original);

  quen_bitmap constructed(original);
  // Starts at 1 x 1, so assignment must take the original's 4 x 3 size too.
  quen_bitmap assigned(1, 1);
  assigned = original;
  for (quen_bitmap* copy : {&constructed, &assigned}) {
    EXPECT_EQ(before, picture(*copy));
    EXPECT_EQ((Rgba{9, 8, 7, 6}), read_pixel(*copy, 3, 2));
    // Clearing each copy and checking the original afterwards shows that no pixels are shared.
    copy->Clear(kWhite);
    EXPECT_EQ(Picture(3, "####"), picture(*copy));
  }
  EXPECT_EQ(before, picture(original));
}

TEST(QuenBitmapPixel, WritesOnlyInsideTheBitmap) {
  struct Case {
    int x, y;
    Picture expect;
  } cases[] = {
      {2, 1, {"...", "..#"}}, {0, 0, {"#..", "..."}}, {3, 0, {"...", "..."}},
      {0, 2, {"...", "..."}}, {-1, 0, {"...", "..."}}, {0, -1, {"...", "..."}},
  };
  // A coordinate equal to the width or height, or a negative one, is outside and changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    quen_bitmap b = black(3, 2);
    b.DrawPixel(c.x, c.y, kWhite);
    EXPECT_EQ(c.expect, picture(b));
  }
}

TEST(QuenBitmapPixel, StoresLowBytesAndKeepsAlpha) {
  quen_bitmap b = black(2, 1);
  quen_test::write_pixel(b, 0, 0, Rgba{0, 0, 0, 40});
  // Each channel keeps only its low byte: 257 gives 1, -1 gives 255 and 511 gives 255; the alpha
  // of 40 written just before is left alone.
  b.DrawPixel(0, 0, 256 + 1, -1, 511);
  b.DrawPixel(1, 0, quen_color{7, 8, 9});
  EXPECT_EQ((Rgba{1, 255, 255, 40}), read_pixel(b, 0, 0));
  // Pixel (1, 0) keeps black()'s alpha of 255.
  EXPECT_EQ(opaque(7, 8, 9), read_pixel(b, 1, 0));
}

TEST(QuenBitmapClear, SetsColourAndOpaqueAlpha) {
  quen_bitmap b(3, 2);
  // Alpha 0 first, so an opaque result shows that Clear sets alpha rather than keeping it.
  quen_test::fill_pixels(b, Rgba{1, 2, 3, 0});
  // 266 and -1 wrap to 10 and 255, as with DrawPixel.
  b.Clear(quen_color{256 + 10, -1, 40});
  quen_test::for_each_pixel(b, [](int, int, wxAlphaPixelData::Iterator& p) {
    EXPECT_EQ(opaque(10, 255, 40), (Rgba{p.Red(), p.Green(), p.Blue(), p.Alpha()}));
  });
}

TEST(QuenBitmapRectangle, FillsTheClippedBox) {
  struct Case {
    int x1, y1, x2, y2;
    Picture expect;
  } cases[] = {
      {5, 5, 5, 5, box(10, 8, 5, 5, 5, 5)},
      {8, 2, 3, 6, box(10, 8, 3, 2, 8, 6)},
      {3, 6, 8, 2, box(10, 8, 3, 2, 8, 6)},
      {-3, -3, 2, 1, box(10, 8, 0, 0, 2, 1)},
      {8, 6, 20, 20, box(10, 8, 8, 6, 9, 7)},
      {-5, 0, -1, 3, box(10, 8, 0, 0, -1, -1)},
      {0, -4, 3, -1, box(10, 8, 0, 0, -1, -1)},
      {10, 0, 12, 3, box(10, 8, 0, 0, -1, -1)},
      {0, 8, 3, 9, box(10, 8, 0, 0, -1, -1)},
  };
  // Corners in either order give the same box, parts off the bitmap are cut, and a box wholly off
  // it on any side paints nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
    quen_bitmap b = black(10, 8);
    // Pixel (5, 5) lies inside the first three boxes; its alpha must stay 33 whether it is painted
    // or not.
    quen_test::write_pixel(b, 5, 5, Rgba{0, 0, 0, 33});
    b.DrawFilledRectangle(c.x1, c.y1, c.x2, c.y2, kWhite);
    EXPECT_EQ(c.expect, picture(b));
    EXPECT_EQ(33, read_pixel(b, 5, 5).alpha);
  }
}

TEST(QuenBitmapGradient, RampsInFixedPoint) {
  // from and to differ in every channel, and green falls, so each channel's rounding shows.
  const quen_color from{10, 200, 0}, to{250, 0, 100};
  struct Case {
    const char* name;
    bool along_x;
    int width, height, x1, y1, x2, y2;
    quen_color c1, c2;
    int probe_x, probe_y;
    Rgba expect;
  } cases[] = {
      {"one column", true, 1, 1, 0, 0, 0, 0, kBlack, kWhite, 0, 0, opaque(127, 127, 127)},
      {"256 wide, first", true, 256, 1, 0, 0, 255, 0, kBlack, kWhite, 0, 0, opaque(0, 0, 0)},
      {"256 wide, last", true, 256, 1, 0, 0, 255, 0, kBlack, kWhite, 255, 0, opaque(254, 254, 254)},
      {"unclipped start", true, 32, 1, 0, 0, 30, 0, kBlack, kWhite, 0, 0, opaque(7, 7, 7)},
      {"clipped start", true, 32, 1, -10, 0, 20, 0, kBlack, kWhite, 0, 0, opaque(7, 7, 7)},
      {"channels, first", true, 10, 1, 0, 0, 9, 0, from, to, 0, 0, opaque(31, 181, 9)},
      {"channels, last", true, 10, 1, 0, 0, 9, 0, from, to, 9, 0, opaque(228, 18, 90)},
      {"corners swapped", true, 10, 1, 9, 0, 0, 0, from, to, 0, 0, opaque(31, 181, 9)},
      {"whole column", true, 3, 4, 0, 0, 1, 2, kBlack, kWhite, 1, 2, opaque(170, 170, 170)},
      {"beside it", true, 3, 4, 0, 0, 1, 2, kBlack, kWhite, 2, 0, opaque(0, 0, 0)},
      {"below it", true, 3, 4, 0, 0, 1, 2, kBlack, kWhite, 0, 3, opaque(0, 0, 0)},
      {"off the right", true, 3, 1, 3, 0, 5, 0, kWhite, kWhite, 2, 0, opaque(0, 0, 0)},
      {"one row", false, 1, 1, 0, 0, 0, 0, kBlack, kWhite, 0, 0, opaque(127, 127, 127)},
      {"clipped top", false, 1, 32, 0, -10, 0, 20, kBlack, kWhite, 0, 0, opaque(7, 7, 7)},
      {"rows, last", false, 1, 10, 0, 0, 0, 9, from, to, 0, 9, opaque(228, 18, 90)},
      {"whole row", false, 4, 3, 0, 0, 2, 1, kBlack, kWhite, 2, 1, opaque(170, 170, 170)},
      {"right of it", false, 4, 3, 0, 0, 2, 1, kBlack, kWhite, 3, 0, opaque(0, 0, 0)},
  };
  // The expected values fit c1 + (c2 - c1) * (i + 1) / (n + 1), rounded down, for column i of n:
  // 31 columns give 255 * 1 / 32 = 7 at the first, 256 columns give 255 * 256 / 257 = 254 at the
  // last, and one column gives 127. "clipped start" also reads 7 at the visible edge, so the ramp
  // starts there but keeps the step of the full 31 columns. A box wholly off the bitmap, as in
  // "off the right", paints nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_bitmap b = black(c.width, c.height);
    if (c.along_x) b.DrawXGradientRectangle(c.x1, c.y1, c.x2, c.y2, c.c1, c.c2);
    else b.DrawYGradientRectangle(c.x1, c.y1, c.x2, c.y2, c.c1, c.c2);
    EXPECT_EQ(c.expect, read_pixel(b, c.probe_x, c.probe_y));
  }
}

TEST(QuenBitmapCircle, RoundsTheOutlineOutwards) {
  struct Case {
    int cx, cy, radius;
    Picture expect;
  } cases[] = {
      {3, 3, 0, box(7, 7, 3, 3, 3, 3)},
      {3, 3, -3, box(7, 7, 3, 3, 3, 3)},
      {3, 3, 1, box(7, 7, 2, 2, 4, 4)},
      {3, 3, 2, {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
      {3, 3, 3, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
      {0, 0, 2, {"###....", "###....", "##.....", ".......", ".......", ".......", "......."}},
      {3, -3, 2, box(7, 7, 0, 0, -1, -1)},
      {3, 9, 2, box(7, 7, 0, 0, -1, -1)},
      {-3, 3, 2, box(7, 7, 0, 0, -1, -1)},
  };
  // Radius 0 or below lights the centre alone and radius 1 a 3 x 3 square; a circle partly off the
  // bitmap is cut, and one wholly off lights nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.cx << ", " << c.cy << ") radius " << c.radius);
    quen_bitmap b = black(7, 7);
    b.DrawFilledCircle(c.cx, c.cy, c.radius, kWhite);
    EXPECT_EQ(c.expect, picture(b));
  }
}

// A line's two endpoints and the picture expected after drawing it, shared by the line tests
// below.
struct LineCase {
  int x1, y1, x2, y2;
  Picture expect;
};

// Draws each case's line in white on a black 5 x 4 bitmap and compares.
template <typename Draw>
void check_lines(const std::vector<LineCase>& cases, Draw draw) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << " to " << c.x2 << ", " << c.y2);
    quen_bitmap b = black(5, 4);
    draw(b, c);
    EXPECT_EQ(c.expect, picture(b));
  }
}

// Swapping the endpoints lights the same pixels, and pixels off the 5 x 4 bitmap are dropped one
// by one, so a line from x = -2 to 6 lights the whole row.
TEST(QuenBitmapLine, LightsBresenhamPixels) {
  check_lines(
      {
          {0, 0, 3, 1, {"##...", "..##.", ".....", "....."}},
          {3, 1, 0, 0, {"##...", "..##.", ".....", "....."}},
          {0, 0, 1, 3, {"#....", "#....", ".#...", ".#..."}},
          {0, 3, 3, 0, {"...#.", "..#..", ".#...", "#...."}},
          {2, 2, 2, 2, {".....", ".....", "..#..", "....."}},
          {-2, 1, 6, 1, {".....", "#####", ".....", "....."}},
          {4, -1, 4, 9, {"....#", "....#", "....#", "....#"}},
      },
      [](quen_bitmap& b, const LineCase& c) { b.DrawLine(c.x1, c.y1, c.x2, c.y2, kWhite); });
}

// Unlike DrawLine, the pixels depend on which end comes first: (0, 0) to (3, 1) moves to row 1 on
// its second pixel and the reverse moves to row 0 on its second pixel, so the two light different
// pixels.
TEST(QuenBitmapGradientLine, LightsPixelsWalkedFromTheFirstPoint) {
  check_lines(
      {
          {0, 0, 3, 1, {"#....", ".###.", ".....", "....."}},
          {3, 1, 0, 0, {"###..", "...#.", ".....", "....."}},
          {0, 0, 1, 3, {"#....", ".#...", ".#...", ".#..."}},
          // A straight line stays straight, even one of two pixels.
          {0, 0, 1, 0, {"##...", ".....", ".....", "....."}},
          {1, 2, 1, 3, {".....", ".....", ".#...", ".#..."}},
          {2, 2, 2, 2, {".....", ".....", "..#..", "....."}},
      },
      [](quen_bitmap& b, const LineCase& c) { b.DrawGradientLine(c.x1, c.y1, c.x2, c.y2, kWhite, kWhite); });
}

TEST(QuenBitmapGradientLine, StartsAtTheFirstColourAndFallsShortOfTheSecond) {
  struct Case {
    int x1, x2;
    quen_color c1, c2;
    int expect[4];  // Values of columns 0 to 3.
  } cases[] = {
      {0, 3, kBlack, kWhite, {0, 63, 127, 191}},
      {3, 0, kBlack, kWhite, {191, 127, 63, 0}},
      {0, 3, kWhite, kBlack, {255, 191, 127, 63}},
  };
  // The values fit c1 + (c2 - c1) * i / 4, rounded down, for pixel i of the 4 walked from the
  // first point: 255 * 3 / 4 gives 191, so the second colour itself is never reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << " to " << c.x2);
    quen_bitmap b = black(4, 1);
    b.DrawGradientLine(c.x1, 0, c.x2, 0, c.c1, c.c2);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(opaque(c.expect[x], c.expect[x], c.expect[x]), read_pixel(b, x, 0));
  }
}

TEST(QuenBitmapPolygon, FillsScanLinesThenOutlines) {
  const std::vector<wxPoint> triangle = {{0, 0}, {4, 0}, {0, 4}};
  const std::vector<wxPoint> square = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  struct Case {
    const char* name;
    const std::vector<wxPoint>* points;
    int x_offset, y_offset;
    Picture expect;
  } cases[] = {
      {"triangle", &triangle, 0, 0, {"ooooo.", "offo..", "ofo...", "oo....", "o.....", "......"}},
      {"moved", &triangle, 1, 1, {"......", ".ooooo", ".offo.", ".ofo..", ".oo...", ".o...."}},
      {"square", &square, 0, 0, {"......", ".oooo.", ".offo.", ".offo.", ".oooo.", "......"}},
      {"clipped", &square, -2, -2, {"ffo...", "ffo...", "ooo...", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_bitmap b = black(6, 6);
    // The offsets move every point before drawing; 'o' and 'f' are the picture's letters for the
    // two colours given, and the (-2, -2) square keeps only the corner left on the bitmap.
    b.DrawPolygon(static_cast<int>(c.points->size()), c.points->data(), c.x_offset, c.y_offset, kRed, kBlue);
    EXPECT_EQ(c.expect, picture(b));
  }
}

TEST(QuenBitmapPolygon, AcceptsThreeTo999Points) {
  struct Case {
    int count;
    const char* message;  // Null when the polygon is drawn.
  } cases[] = {
      {2, "Error in quen_bitmap::DrawPolygon(), only got 2 points, need a minimum of 3.\n"},
      {-1, "Error in quen_bitmap::DrawPolygon(), only got -1 points, need a minimum of 3.\n"},
      {1000, "Error in quen_bitmap::DrawPolygon(), got 1000 points, max is 1000.\n"},
      {999, nullptr},
  };
  // The triangle (0, 0), (4, 0), (0, 4) over and over.
  std::vector<wxPoint> points;
  // Every third point repeats the triangle's (0, 0), (4, 0), (0, 4), so 999 points draw the same
  // triangle that three would.
  for (int i = 0; i < 1000; ++i) points.push_back(i % 3 == 0 ? wxPoint(0, 0) : i % 3 == 1 ? wxPoint(4, 0) : wxPoint(0, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Captures messages at log level 1, where the count errors already show; the capture at level
    // 0 below shows them hidden.
    quen_test::LogCapture log(1);
    quen_bitmap b = black(6, 6);
    b.DrawPolygon(c.count, points.data(), 0, 0, kRed, kBlue);
    const Picture drawn = picture(b);
    // A refused count draws nothing at all: 2, -1 and 1000 are refused and 999 is drawn.
    if (c.message) {
      EXPECT_EQ(Picture(6, "......"), drawn);
    } else {
      // Rows 0 and 4 of the same triangle as in the "triangle" case above.
      EXPECT_EQ("ooooo.", drawn[0]);
      EXPECT_EQ("o.....", drawn[4]);
    }
    EXPECT_EQ(c.message ? c.message : "", log.text());
  }
  quen_test::LogCapture quiet(0);
  quen_bitmap b = black(6, 6);
  b.DrawPolygon(2, points.data(), 0, 0, kRed, kBlue);
  EXPECT_EQ("", quiet.text());
}

// A 5 x 4 source whose pixel (x, y) is (10x + y, 50 + x, 60 + y, 100 + 10x + y).
quen_bitmap numbered_source() {
  quen_bitmap source(5, 4);
  quen_test::for_each_pixel(source, [](int x, int y, wxAlphaPixelData::Iterator& p) {
    p.Red() = 10 * x + y;
    p.Green() = 50 + x;
    p.Blue() = 60 + y;
    p.Alpha() = 100 + 10 * x + y;
  });
  return source;
}

// The expected value of source pixel (x, y), so a probe tells which source pixel landed there.
Rgba numbered(int x, int y) { return Rgba{10 * x + y, 50 + x, 60 + y, 100 + 10 * x + y}; }

TEST(QuenBitmapCopy, IgnoreAlphaCopiesAllChannelsClipped) {
  const quen_bitmap source = numbered_source();
  const Rgba untouched = opaque(0, 0, 0);
  struct Case {
    int x, y;
    std::vector<std::pair<wxPoint, Rgba>> expect;
  } cases[] = {
      {-3, -2, {{{0, 0}, numbered(3, 2)}, {{1, 1}, numbered(4, 3)}, {{2, 0}, untouched}, {{0, 2}, untouched}}},
      {2, 1, {{{2, 1}, numbered(0, 0)}, {{3, 3}, numbered(1, 2)}, {{1, 1}, untouched}, {{2, 0}, untouched}}},
      {4, 0, {{{3, 0}, untouched}, {{3, 3}, untouched}}},
      {-5, 0, {{{0, 0}, untouched}}},
      {0, -4, {{{0, 0}, untouched}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    quen_bitmap b = black(4, 4);
    // Source pixel (x, y) lands at (x + c.x, y + c.y), alpha included: placed at (-3, -2),
    // destination (0, 0) gets source (3, 2) and (1, 1) gets (4, 3), while (2, 0) lies past the
    // source's right edge and stays untouched.
    b.DrawBitmapIgnoreAlpha(source, c.x, c.y);
    for (const auto& probe : c.expect) EXPECT_EQ(probe.second, read_pixel(b, probe.first.x, probe.first.y));
  }
}

TEST(QuenBitmapCopy, UseAlphaCompositesOverBlackAndKeepsDestinationAlpha) {
  struct Case {
    Rgba source;
    Rgba expect;
  } cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25, 77}},
      {{255, 255, 255, 255}, {254, 254, 254, 77}},
      {{200, 200, 200, 0}, {0, 0, 0, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source);
    quen_bitmap source(1, 1);
    quen_test::write_pixel(source, 0, 0, c.source);
    quen_bitmap b(2, 1);
    quen_test::fill_pixels(b, Rgba{255, 255, 255, 77});
    b.DrawBitmapUseAlpha(source, 1, 0);
    // The colour fits source * alpha / 256, rounded down, as if over black, whatever the
    // destination held: 200 * 128 / 256 = 100 and 255 * 255 / 256 gives 254; the destination's
    // alpha of 77 stays.
    EXPECT_EQ(c.expect, read_pixel(b, 1, 0));
    // Pixel (0, 0) lies outside the 1 x 1 source placed at (1, 0) and keeps its fill.
    EXPECT_EQ((Rgba{255, 255, 255, 77}), read_pixel(b, 0, 0));
  }
}

// Every area primitive on a bitmap without usable pixels: draws nothing and
// says so at log level 2 and above.
TEST(QuenBitmapAccess, FailuresAreLoggedAtLevelTwo) {
  quen_bitmap valid(2, 2);
  struct Case {
    const char* message;
    std::function<void(quen_bitmap&)> draw;
  } cases[] = {
      {"Error in quen_bitmap::ClearAlpha(), pixel data failed?\n", [](quen_bitmap& b) { b.InitClearAlpha(); }},
      {"Error in quen_bitmap::Clear(), pixel data failed?\n", [](quen_bitmap& b) { b.Clear(kWhite); }},
      {"Error in quen_bitmap::DrawFilledRectangle(), pixel data failed?\n",
       [](quen_bitmap& b) { b.DrawFilledRectangle(0, 0, 1, 1, kWhite); }},
      {"Error in quen_bitmap::DrawXGradientRectangle(), pixel data failed?\n",
       [](quen_bitmap& b) { b.DrawXGradientRectangle(0, 0, 1, 1, kWhite, kBlack); }},
      {"Error in quen_bitmap::DrawYGradientRectangle(), pixel data failed?\n",
       [](quen_bitmap& b) { b.DrawYGradientRectangle(0, 0, 1, 1, kWhite, kBlack); }},
      {"Error in quen_bitmap::DrawFilledCircle(), pixel data failed?\n",
       [](quen_bitmap& b) { b.DrawFilledCircle(0, 0, 1, kWhite); }},
      {"Error in quen_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n",
       [&](quen_bitmap& b) { b.DrawBitmapIgnoreAlpha(valid, 0, 0); }},
      {"Error in quen_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n",
       [](quen_bitmap& b) { quen_bitmap(2, 2).DrawBitmapIgnoreAlpha(b, 0, 0); }},
      {"Error in quen_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n",
       [&](quen_bitmap& b) { b.DrawBitmapUseAlpha(valid, 0, 0); }},
      {"Error in quen_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n",
       [](quen_bitmap& b) { quen_bitmap(2, 2).DrawBitmapUseAlpha(b, 0, 0); }},
      {"", [](quen_bitmap& b) { b.DrawPixel(0, 0, kWhite); }},
      {"", [](quen_bitmap& b) { b.DrawLine(0, 0, 1, 1, kWhite); }},
  };
  // An empty bitmap, and one made from an image without alpha, whose
  // pixels are not 32 bits.
  quen_bitmap empty(0, 0);
  quen_bitmap no_alpha{wxImage(2, 2)};
  // Each case runs on both bitmaps, once at log level 2 and once at level 1.
  for (quen_bitmap* unusable : {&empty, &no_alpha}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      {
        quen_test::LogCapture log(2);
        c.draw(*unusable);
        // At level 2 each area primitive logs its own message, and the two copies also say whether
        // dest or src failed; DrawPixel and DrawLine log nothing.
        EXPECT_EQ(c.message, log.text());
      }
      quen_test::LogCapture quiet(1);
      c.draw(*unusable);
      // Level 1 hides every one of these messages.
      EXPECT_EQ("", quiet.text());
    }
  }
}

}  // namespace
