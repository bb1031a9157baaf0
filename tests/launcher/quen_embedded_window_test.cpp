// The self-painted window base: backing bitmap sizes, SetSize, the
// animation list, and painting in a real frame under a display
// (xvfb-run -a).

#include "launcher/quen_embedded_window.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <memory>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/pixel_picture.h"
#include "tests/support/wx_test_app.h"

namespace {

const quen_color kPaint{10, 20, 30};

// Records what the base class asks of it. Its animation callback returns 0
// on tick number last_tick (never when it is 0), or runs the base class's
// callback when use_base_callback is set.
class probe_window : public quen_embedded_window {
 public:
  probe_window(wxWindow* parent, const wxSize& size, const wxPoint& position = wxDefaultPosition)
      : quen_embedded_window(parent, wxID_ANY, "probe", position, size, wxBORDER_NONE) {}

  void resize(int recreated) override { resizes.push_back(recreated); }
  void repaint_dc(quen_bitmap& bitmap) override {
    painted_on = &bitmap;
    bitmap.Clear(kPaint);
    ++paints;
  }
  int animation_callback(int elapsed_ms) override {
    if (use_base_callback) return quen_embedded_window::animation_callback(elapsed_ms);
    ticks.push_back(elapsed_ms);
    return static_cast<int>(ticks.size()) != last_tick;
  }

  std::vector<int> resizes;
  int paints = 0;
  quen_bitmap* painted_on = nullptr;
  std::vector<int> ticks;
  int last_tick = 0;
  bool use_base_callback = false;
};

// The windows of the animation list, head first.
std::vector<quen_embedded_window*> listed() {
  std::vector<quen_embedded_window*> windows;
  for (quen_embedded_window* w = quen_embedded_window::animation_list; w; w = w->animation_next) windows.push_back(w);
  return windows;
}

// The colour the screen shows at the given points of the window, when it
// is one colour there; an impossible colour otherwise.
quen_color on_screen(wxWindow* w, std::initializer_list<wxPoint> points) {
  const wxSize size = w->GetClientSize();
  wxBitmap shot(size.x, size.y, 24);
  {
    wxMemoryDC memory(shot);
    wxClientDC screen(w);
    if (!memory.Blit(0, 0, size.x, size.y, &screen, 0, 0)) return quen_color{-1, -1, -1};
  }
  const wxImage image = shot.ConvertToImage();
  const wxPoint first = *points.begin();
  const quen_color seen{image.GetRed(first.x, first.y), image.GetGreen(first.x, first.y),
                        image.GetBlue(first.x, first.y)};
  for (const wxPoint& p : points) {
    if (image.GetRed(p.x, p.y) != seen.red || image.GetGreen(p.x, p.y) != seen.green ||
        image.GetBlue(p.x, p.y) != seen.blue)
      return quen_color{-1, -1, -1};
  }
  return seen;
}

bool operator==(const quen_color& a, const quen_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class QuenEmbeddedWindow : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(nullptr, quen_embedded_window::animation_list); }
  quen_test::TestFrame frame_;
};

TEST_F(QuenEmbeddedWindow, BackingBitmapHasTheRequestedSizeAtLeastOne) {
  struct Case {
    wxSize size;
    int width, height;
  } cases[] = {{wxDefaultSize, 1, 1}, {wxSize(30, 8), 30, 8}, {wxSize(0, 5), 1, 5}, {wxSize(7, -3), 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
    probe_window* w = new probe_window(frame_.container, c.size);
    EXPECT_EQ(c.width, w->backing_bitmap->GetWidth());
    EXPECT_EQ(c.height, w->backing_bitmap->GetHeight());
    EXPECT_EQ(nullptr, w->animation_next);
    w->Destroy();
  }
}

TEST_F(QuenEmbeddedWindow, SetSizeRecreatesTheBitmapOnlyForANewSize) {
  struct Case {
    const char* name;
    bool with_position;
    int x, y, width, height;
    int recreated;
    wxSize size;
    wxPoint position;
  } cases[] = {
      {"same size", true, 2, 3, 30, 8, 0, {30, 8}, {2, 3}},
      {"new size", true, 2, 3, 40, 9, 1, {40, 9}, {2, 3}},
      {"raised to one", true, 2, 3, 0, -4, 1, {1, 1}, {2, 3}},
      {"keeps position, same size", false, 0, 0, 30, 8, 0, {30, 8}, {5, 6}},
      {"keeps position, new size", false, 0, 0, 12, 4, 1, {12, 4}, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe_window* w = new probe_window(frame_.container, wxSize(30, 8), wxPoint(5, 6));
    const quen_bitmap* before = w->backing_bitmap;
    w->backing_bitmap->Clear(kPaint);
    if (c.with_position) w->SetSize(c.x, c.y, c.width, c.height);
    else w->SetSize(c.width, c.height);
    EXPECT_EQ(std::vector<int>{c.recreated}, w->resizes);
    if (c.recreated == 0) {
      // The bitmap is the one painted before, pixels and all; a recreated
      // one shows by its new size, checked below.
      EXPECT_EQ(before, w->backing_bitmap);
      EXPECT_EQ((quen_test::Rgba{kPaint.red, kPaint.green, kPaint.blue, 255}),
                quen_test::read_pixel(*w->backing_bitmap, 0, 0));
    }
    EXPECT_EQ(c.size, w->GetSize());
    EXPECT_EQ(c.position, w->GetPosition());
    EXPECT_EQ(c.size.x, w->backing_bitmap->GetWidth());
    EXPECT_EQ(c.size.y, w->backing_bitmap->GetHeight());
    w->Destroy();
  }
  probe_window* w = new probe_window(frame_.container, wxSize(30, 8));
  const quen_bitmap* before = w->backing_bitmap;
  w->ResetSize();
  EXPECT_EQ(std::vector<int>{1}, w->resizes);
  EXPECT_EQ(before, w->backing_bitmap);
}

TEST_F(QuenEmbeddedWindow, AnimationListHoldsEachWindowOnce) {
  probe_window* a = new probe_window(frame_.container, wxSize(4, 4));
  probe_window* b = new probe_window(frame_.container, wxSize(4, 4));
  a->start_animation();
  a->start_animation();
  EXPECT_EQ((std::vector<quen_embedded_window*>{a}), listed());
  b->start_animation();
  a->start_animation();
  EXPECT_EQ((std::vector<quen_embedded_window*>{b, a}), listed());
  b->stop_animation();
  b->stop_animation();
  EXPECT_EQ((std::vector<quen_embedded_window*>{a}), listed());
  EXPECT_EQ(nullptr, b->animation_next);
  // A destroyed window leaves the list rather than dangle in it.
  b->start_animation();
  b->Destroy();
  EXPECT_EQ((std::vector<quen_embedded_window*>{a}), listed());
  a->stop_animation();
  EXPECT_EQ(nullptr, quen_embedded_window::animation_list);
}

TEST_F(QuenEmbeddedWindow, AWindowIsTickedUntilItsCallbackReturnsZero) {
  probe_window* third = new probe_window(frame_.container, wxSize(4, 4));
  probe_window* first = new probe_window(frame_.container, wxSize(4, 4));
  probe_window* endless = new probe_window(frame_.container, wxSize(4, 4));
  third->last_tick = 3;
  first->last_tick = 1;
  endless->start_animation();
  first->start_animation();
  third->start_animation();
  for (int i = 0; i < 10; ++i) quen_embedded_window::animation_update(20);
  EXPECT_EQ(std::vector<int>(3, 20), third->ticks);
  EXPECT_EQ(std::vector<int>(1, 20), first->ticks);
  EXPECT_EQ(std::vector<int>(10, 20), endless->ticks);
  EXPECT_EQ((std::vector<quen_embedded_window*>{endless}), listed());
  EXPECT_EQ(nullptr, third->animation_next);
  endless->stop_animation();
}

TEST_F(QuenEmbeddedWindow, BaseCallbackLogsAndLeavesTheList) {
  probe_window* w = new probe_window(frame_.container, wxSize(4, 4));
  w->use_base_callback = true;
  w->start_animation();
  quen_test::LogCapture log(1);
  quen_embedded_window::animation_update(20);
  EXPECT_EQ(nullptr, quen_embedded_window::animation_list);
  EXPECT_EQ("Error in quen_embedded_window::animation_callback(), this handler should never be called.\n",
            log.text());
}

// A paint event of a shown window redraws the backing bitmap through
// repaint_dc and puts it on the screen.
TEST_F(QuenEmbeddedWindow, PaintDrawsTheBackingBitmapOnTheScreen) {
  probe_window* w = new probe_window(frame_.container, wxSize(30, 8), wxPoint(5, 6));
  ASSERT_TRUE(quen_test::run_events_until([&] { return w->paints > 0; }));
  const int before = w->paints;
  w->repaint();
  ASSERT_TRUE(quen_test::run_events_until([&] { return w->paints > before; }));
  EXPECT_EQ(w->backing_bitmap, w->painted_on);

  // The toolkit puts a paint on the screen at the end of its frame; handle
  // events until the window's corners and middle show the painted colour.
  EXPECT_TRUE(quen_test::run_events_until([&] { return on_screen(w, {{0, 0}, {29, 7}, {15, 4}}) == kPaint; }));
}

}  // namespace
