// The progress bar in a real frame under a display (xvfb-run -a): which
// changes ask for a repaint, and the painted pixels for each percentage.

#include "launcher/quen_progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/pixel_picture.h"
#include "tests/support/wx_test_app.h"

namespace {

using quen_test::Rgba;

// Counts repaint requests and paints.
class counting_bar : public quen_progress_bar {
 public:
  explicit counting_bar(wxWindow* parent) : quen_progress_bar(parent, wxID_ANY, "Downloader progress bar") {}
  void Refresh(bool erase_background, const wxRect* rect) override {
    ++refreshes;
    quen_progress_bar::Refresh(erase_background, rect);
  }
  void repaint_dc(quen_bitmap& bitmap) override {
    quen_progress_bar::repaint_dc(bitmap);
    ++paints;
  }
  int refreshes = 0;
  int paints = 0;
};

// The bar as the launcher sets it up: 460 x 10 at (10, 280), grey on dark
// grey.
class QuenProgressBar : public testing::Test {
 protected:
  QuenProgressBar() : bar_(new counting_bar(frame_.container)) {
    bar_->set_bg_color(32, 32, 32);
    bar_->set_fg_color(128, 128, 128);
    bar_->SetSize(10, 280, 460, 10);
    bar_->Show();
  }
  // Handles events until the bar has been painted once more.
  bool paint() {
    const int before = bar_->paints;
    return quen_test::run_events_until([&] { return bar_->paints > before; });
  }
  quen_test::TestFrame frame_;
  counting_bar* bar_;
};

TEST_F(QuenProgressBar, StartsWithTheLauncherDefaults) {
  quen_progress_bar* plain = new quen_progress_bar(frame_.container, wxID_ANY, "plain");
  EXPECT_EQ(-1.0, plain->displayed_percent);
  EXPECT_EQ(0.0, plain->progress_percent);
  EXPECT_EQ(wxSize(20, 20), plain->GetSize());
  EXPECT_EQ(20, plain->backing_bitmap->GetWidth());
  EXPECT_EQ(0, plain->fg_color.red);
  EXPECT_EQ(255, plain->fg_color.green);
  EXPECT_EQ(0, plain->fg_color.blue);
  EXPECT_EQ(0, plain->bg_color.red);
  EXPECT_EQ(0, plain->bg_color.green);
  EXPECT_EQ(0, plain->bg_color.blue);
  EXPECT_EQ(wxSize(0, 0), plain->GetWindowBorderSize());
}

// The first paint is whatever the toolkit sends when the frame shows.
TEST_F(QuenProgressBar, RepaintIsRequestedOnlyWhenTheValueChanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(1, bar_->refreshes);  // SetSize resized it.
  bar_->refreshes = 0;
  bar_->display();  // Never painted: -1 differs from 0.
  EXPECT_EQ(1, bar_->refreshes);
  ASSERT_TRUE(paint());
  EXPECT_EQ(0.0, bar_->displayed_percent);

  struct Step {
    const char* name;
    void (*act)(quen_progress_bar*, double);
    double percent;
    bool paint_after;
    int refreshes;
  } steps[] = {
      {"same as painted", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, 0, false, 0},
      {"display, nothing new", [](quen_progress_bar* b, double) { b->display(); }, 0, false, 0},
      {"new value", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, 42, false, 1},
      {"again before a paint", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, 42, true, 1},
      {"again after the paint", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, 42, false, 0},
      {"stored only", [](quen_progress_bar* b, double p) { b->set_progress_percent_nodisplay(p); }, 43, false, 0},
      {"then displayed", [](quen_progress_bar* b, double) { b->display(); }, 0, true, 1},
      {"colours", [](quen_progress_bar* b, double) { b->set_fg_color(1, 2, 3); b->set_bg_color(4, 5, 6); }, 0, false, 0},
      {"not a number", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, nan, true, 1},
      {"not a number again", [](quen_progress_bar* b, double p) { b->set_progress_percent(p); }, nan, false, 1},
      {"resize", [](quen_progress_bar* b, double) { b->ResetSize(); }, 0, false, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    bar_->refreshes = 0;
    s.act(bar_, s.percent);
    EXPECT_EQ(s.refreshes, bar_->refreshes);
    if (s.paint_after) {
      ASSERT_TRUE(paint());
    }
  }
}

TEST_F(QuenProgressBar, PixelsMatchThePercentage) {
  ASSERT_TRUE(paint());
  const Rgba fg{128, 128, 128, 255}, bg{32, 32, 32, 255};
  // Each value differs from the one before, so each asks for a paint.
  struct Case {
    double percent;
    int filled;  // Columns 0 .. filled - 1 in the foreground colour.
  } cases[] = {
      {50, 230}, {0, 0}, {100, 460}, {33.3, 153}, {-5, 0}, {150, 460},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 460}, {0.2, 0}, {0.3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    bar_->set_progress_percent(c.percent);
    ASSERT_TRUE(paint());
    ASSERT_EQ(460, bar_->backing_bitmap->GetWidth());
    ASSERT_EQ(10, bar_->backing_bitmap->GetHeight());
    int mismatches = 0;
    quen_test::for_each_pixel(*bar_->backing_bitmap, [&](int x, int, wxAlphaPixelData::Iterator& p) {
      const Rgba expect = x < c.filled ? fg : bg;
      if (!(expect == Rgba{p.Red(), p.Green(), p.Blue(), p.Alpha()})) ++mismatches;
    });
    EXPECT_EQ(0, mismatches);
    EXPECT_TRUE(bar_->displayed_percent == c.percent || (std::isnan(c.percent) && std::isnan(bar_->displayed_percent)));
  }
}

}  // namespace
