// Text on the software bitmap: glyph lookup and layout, the opaque and
// transparent blends, clipping, access failures, and fonts rendered by the
// toolkit. Runs under a display (xvfb-run -a).

#include <gtest/gtest.h>
#include <wx/font.h>

#include <climits>
#include <string>
#include <vector>

#include "quen_wx/quen_bitmap.h"
#include "quen_wx/quen_font.h"
#include "tests/support/log_capture.h"
#include "tests/support/pixel_picture.h"
#include "tests/support/wx_test_app.h"

namespace {

using quen_test::read_pixel;
using quen_test::Rgba;
using Picture = std::vector<std::string>;

// Components are wide enough to hold INT_MAX and INT_MIN, so the blend cases below can also pass
// values outside 0..255.
const quen_color kBlack{0, 0, 0};
const quen_color kWhite{255, 255, 255};
const quen_color kBlue{0, 0, 255};

// A glyph of w x h with the coverage in green; red and blue hold noise the
// drawing must not read.
quen_bitmap* glyph(int w, int h, int coverage) {
  // Handed out as a raw pointer for set_glyph; the tests never delete a glyph themselves.
  quen_bitmap* g = new quen_bitmap(w, h);
  // Every pixel gets the same colour, so one coverage value holds across the whole glyph box.
  g->Clear(quen_color{77, coverage, 99});
  return g;
}

// A glyph whose pixels cannot be read (an image without alpha).
quen_bitmap* unreadable_glyph(int w, int h) { return new quen_bitmap(wxImage(w, h)); }

quen_bitmap black(int w, int h) {
  quen_bitmap b(w, h);
  b.Clear(kBlack);
  return b;
}

// The bitmap as rows: '.' black, '#' 254 grey (full coverage of white),
// '+' 127 grey (half coverage), 'f' blue, '?' anything else.
Picture text_picture(wxBitmap& b) {
  Picture rows;
  // Relies on pixels arriving row by row from x 0: a new row string starts at each x of 0, so
  // rows[y] already exists when it is appended to.
  quen_test::for_each_pixel(b, [&](int x, int y, wxAlphaPixelData::Iterator& p) {
    if (x == 0) rows.emplace_back();
    // Alpha is forced to 0 so the picture compares colour only.
    const Rgba c{p.Red(), p.Green(), p.Blue(), 0};
    char ch = '?';
    if (c == Rgba{0, 0, 0, 0}) ch = '.';
    else if (c == Rgba{254, 254, 254, 0}) ch = '#';
    else if (c == Rgba{127, 127, 127, 0}) ch = '+';
    else if (c == Rgba{0, 0, 255, 0}) ch = 'f';
    rows[y] += ch;
  });
  return rows;
}

class QuenBitmapText : public testing::Test {
 protected:
  // Glyphs for the layout cases: 'a' is 2x2 at full coverage, 'b' is 3x3 at half, 'A' is 1x1 at
  // full, and 'z' is 2x1 with no coverage, so it shows only the background.
  QuenBitmapText() {
    font_.set_glyph('a', glyph(2, 2, 255));
    font_.set_glyph('b', glyph(3, 3, 128));
    font_.set_glyph('A', glyph(1, 1, 255));
    font_.set_glyph('z', glyph(2, 1, 0));
  }
  quen_font font_;
};

TEST_F(QuenBitmapText, SizeSumsWidthsAndTakesTheLastHeight) {
  quen_font sized;
  sized.set_glyph('a', glyph(7, 12, 255));
  sized.set_glyph('b', glyph(8, 12, 255));
  sized.set_glyph('c', glyph(3, 9, 255));
  // Width sums the glyphs found and height is the last found glyph's. For example, "ac" is 7 + 3 =
  // 10 wide and 9 high, while "ca" is 12 high. A character with no glyph adds nothing, "\xE1"
  // loses its high bit and measures as 'a', and a null text leaves both outputs unwritten.
  struct Case {
    const char* text;
    int width, height;
  } cases[] = {
      {"ab", 15, 12}, {"ac", 10, 9}, {"ca", 10, 12}, {"a?c?", 10, 9},
      {"xyz", 0, 0},  {"", 0, 0},    {"\xE1", 7, 12},  {nullptr, -5, -6},
  };
  quen_bitmap unused(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // Seeded with -5 and -6 so the null case shows the outputs were not touched.
    int width = -5, height = -6;
    unused.GetTextSize(&sized, c.text, &width, &height);
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
  }
}

TEST_F(QuenBitmapText, LaysOutGlyphsLeftToRightAndClips) {
  // Opaque drawing fills only each glyph's own box with the background, so row 2 under the 2-high
  // 'a' stays black beside the 3-high 'b'. A missing glyph does not move the pen, "\xC1" is drawn
  // as 'A' at x 1 with 'a' after it, and 'b' from x 1 repeats every 3 pixels and is cut at x 9.
  struct Case {
    const char* name;
    const char* text;
    // Positions may be negative or past the bitmap: "ab" at (-1, 1) keeps only the right column of
    // 'a' and the top two rows of 'b', and y 4 draws nothing.
    int x, y;
    bool transparent;
    // Used only by RenderText. In "zaz" at x 6, the zero-coverage 'z' shows up as blue in opaque
    // mode, transparent mode leaves the black under it, and the second 'z' at x 10 is clipped
    // entirely.
    quen_color background;
    // The "\xC1" "a" case uses two literals so the hex escape does not absorb the 'a', which is
    // itself a hex digit.
    Picture expect;
  } cases[] = {
      {"two glyphs", "ab", 0, 0, false, kBlack, {"##+++.....", "##+++.....", "..+++....."}},
      {"no glyph, no advance", "a?b", 0, 0, false, kBlack, {"##+++.....", "##+++.....", "..+++....."}},
      {"high byte", "\xC1" "a", 1, 0, false, kBlack, {".###......", "..##......", ".........."}},
      {"clipped left and bottom", "ab", -1, 1, false, kBlack, {"..........", "#+++......", "#+++......"}},
      {"clipped right", "bbbb", 1, 0, false, kBlack, {".+++++++++", ".+++++++++", ".+++++++++"}},
      {"opaque background", "zaz", 6, 2, false, kBlue, {"..........", "..........", "......ff##"}},
      {"transparent background", "zaz", 6, 2, true, kBlack, {"..........", "..........", "........##"}},
      {"empty", "", 0, 0, false, kBlack, {"..........", "..........", ".........."}},
      {"null", nullptr, 0, 0, false, kBlack, {"..........", "..........", ".........."}},
      {"below", "a", 0, 4, false, kBlack, {"..........", "..........", ".........."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh black bitmap for each case keeps one case's pixels out of the next.
    quen_bitmap b = black(10, 3);
    if (c.transparent) b.RenderTextTransparent(&font_, c.text, c.x, c.y, kWhite);
    else b.RenderText(&font_, c.text, c.x, c.y, kWhite, c.background);
    EXPECT_EQ(c.expect, text_picture(b));
  }
}

TEST_F(QuenBitmapText, BlendsByCoverage) {
  struct Case {
    const char* name;
    bool transparent;
    // Transparent mode mixes the foreground into the pixel already there: full coverage leaves the
    // foreground and zero coverage leaves the old pixel.
    int coverage;
    quen_color foreground, background;
    // Alpha starts at 50 and must still be 50 afterwards, so both blends change colour only. White
    // at coverage 128 over black gives 127, and at 255 gives 254, never 255. With zero coverage
    // the opaque path writes the background, and its red of 300 shows up as the low byte, 44.
    Rgba before, expect;
  } cases[] = {
      {"opaque, half", false, 128, kWhite, kBlack, {9, 9, 9, 50}, {127, 127, 127, 50}},
      {"opaque, none", false, 0, kWhite, {300, 20, 30}, {9, 9, 9, 50}, {44, 20, 30, 50}},
      {"opaque, full", false, 255, kWhite, kBlack, {9, 9, 9, 50}, {254, 254, 254, 50}},
      {"opaque, colours", false, 255, {10, 20, 30}, {200, 100, 0}, {9, 9, 9, 50}, {9, 19, 29, 50}},
      {"opaque, components out of range", false, 128, {INT_MAX, -256, 511}, {INT_MIN, 0, 256}, {9, 9, 9, 50},
       {0xff, 0x80, 0x7e, 50}},
      {"transparent, full", true, 255, kBlack, kBlack, {100, 100, 100, 50}, {0, 0, 0, 50}},
      {"transparent, none", true, 0, kBlack, kBlack, {100, 100, 100, 50}, {100, 100, 100, 50}},
      {"transparent, half", true, 128, {200, 200, 200}, kBlack, {100, 90, 0, 50}, {149, 144, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_font font;
    font.set_glyph('g', glyph(1, 1, c.coverage));
    quen_bitmap b(1, 1);
    // The before pixel is written first, so the opaque cases show it is replaced rather than mixed
    // in.
    quen_test::write_pixel(b, 0, 0, c.before);
    if (c.transparent) b.RenderTextTransparent(&font, "g", 0, 0, c.foreground);
    else b.RenderText(&font, "g", 0, 0, c.foreground, c.background);
    EXPECT_EQ(c.expect, read_pixel(b, 0, 0));
  }
}

// A glyph that cannot be read shows whether drawing was attempted: its
// failure is logged at level 2, and rendering goes on with the next glyph.
TEST_F(QuenBitmapText, AccessFailuresAreLoggedAndSkipped) {
  // Added to the fixture font, so 'u' is 3 wide and its pixels cannot be read.
  font_.set_glyph('u', unreadable_glyph(3, 2));
  const char* opaque_src = "Error in quen_bitmap::DrawTextGlyph(), pixel data src failed?\n";
  const char* blended_src = "Error in quen_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n";
  struct Case {
    const char* name;
    // A glyph starting exactly at the width (x 10) or the height (y 3) still reaches the pixel
    // access and logs. One starting a pixel further is skipped with no log. A zero-width target
    // logs the dest failure instead of the src one.
    int width, x, y;
    bool transparent;
    std::string log;
  } cases[] = {
      {"opaque", 10, 0, 0, false, opaque_src},
      {"transparent", 10, 0, 0, true, blended_src},
      {"at the right edge", 10, 10, 0, false, opaque_src},
      {"past the right edge", 10, 11, 0, false, ""},
      {"at the bottom edge", 10, 0, 3, true, blended_src},
      {"past the bottom edge", 10, 0, 4, true, ""},
      {"opaque, no target", 0, 0, 0, false,
       "Error in quen_bitmap::DrawTextGlyph(), pixel data dest failed?\n"},
      {"transparent, no target", 0, 0, 0, true,
       "Error in quen_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_bitmap b(c.width, 3);
    if (c.width > 0) b.Clear(kBlack);
    // Captures messages at level 2 for this pass of the loop only.
    quen_test::LogCapture log(2);
    if (c.transparent) b.RenderTextTransparent(&font_, "u", c.x, c.y, kWhite);
    else b.RenderText(&font_, "u", c.x, c.y, kWhite, kBlack);
    EXPECT_EQ(c.log, log.text());
  }
  // After a failed glyph, drawing goes on and still advances by that glyph's width, so 'a' lands
  // at x 3, after the 3-wide 'u'.
  quen_bitmap b = black(10, 3);
  b.RenderText(&font_, "ua", 0, 0, kWhite, kBlack);
  EXPECT_EQ((Picture{"...##.....", "...##.....", ".........."}), text_picture(b));
}

TEST(QuenFont, GlyphSlotsAreSevenBitAndOwned) {
  quen_font font;
  for (int code = 0; code < quen_font::kGlyphCount; ++code) EXPECT_EQ(nullptr, font.glyphs[code]);
  // The high bit is dropped, so code 'A' + 128 fills the 'A' slot.
  font.set_glyph('A' + 128, glyph(2, 3, 255));
  ASSERT_NE(nullptr, font.glyphs['A']);
  EXPECT_EQ(2, font.glyphs['A']->GetWidth());
  // Setting the same slot again replaces the glyph held there.
  font.set_glyph('A', glyph(4, 3, 255));
  EXPECT_EQ(4, font.glyphs['A']->GetWidth());
  font.clear();
  EXPECT_EQ(nullptr, font.glyphs['A']);
}

TEST(QuenFont, RendersPrintableAsciiWithTheToolkit) {
  quen_font font;
  // A null font yields no glyphs and returns 0.
  EXPECT_EQ(0, font.create(wxNullFont));
  // A valid font returns the number of glyphs made: 95, one for each code from 32 to 126.
  ASSERT_EQ(95, font.create(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE))));
  ASSERT_GT(font.line_height, 0);
  for (int code = 0; code < quen_font::kGlyphCount; ++code) {
    SCOPED_TRACE(code);
    if (code < 32 || code > 126) {
      EXPECT_EQ(nullptr, font.glyphs[code]);
      continue;
    }
    ASSERT_NE(nullptr, font.glyphs[code]);
    EXPECT_GT(font.glyphs[code]->GetWidth(), 0);
    // Every glyph is as tall as the line, so a text's height is line_height whatever its last
    // character.
    EXPECT_EQ(font.line_height, font.glyphs[code]->GetHeight());
  }

  int width = 0, height = 0;
  quen_bitmap target(64, font.line_height + 4);
  target.GetTextSize(&font, "HI ", &width, &height);
  EXPECT_EQ(font.glyphs['H']->GetWidth() + font.glyphs['I']->GetWidth() + font.glyphs[' ']->GetWidth(), width);
  EXPECT_EQ(font.line_height, height);

  // White on black over red: the text box turns grey, the rest stays red,
  // the letters show full coverage and the space only background.
  target.Clear(quen_color{255, 0, 0});
  target.RenderText(&font, "HI ", 2, 1, kWhite, kBlack);
  // The x where the space glyph begins: the box starts at 2 and the space is the last glyph of "HI
  // ".
  const int space_from = 2 + width - font.glyphs[' ']->GetWidth();
  int full = 0;
  quen_test::for_each_pixel(target, [&](int x, int y, wxAlphaPixelData::Iterator& p) {
    // The text box is the measured width and height placed at (2, 1). Outside it, the red fill
    // with alpha 255 must survive untouched.
    const bool in_box = x >= 2 && x < 2 + width && y >= 1 && y < 1 + height;
    if (!in_box) {
      EXPECT_EQ((Rgba{255, 0, 0, 255}), (Rgba{p.Red(), p.Green(), p.Blue(), p.Alpha()})) << x << ", " << y;
      return;
    }
    EXPECT_TRUE(p.Red() == p.Green() && p.Green() == p.Blue()) << x << ", " << y;
    // The space has no coverage, so its columns hold only the black background.
    if (x >= space_from) {
      EXPECT_EQ(0, p.Green()) << x << ", " << y;
    }
    if (p.Green() == 254) ++full;
  });
  // More than four pixels at 254 shows the letters themselves were drawn at full coverage, not
  // just the background box.
  EXPECT_GT(full, 4);
}

}  // namespace
