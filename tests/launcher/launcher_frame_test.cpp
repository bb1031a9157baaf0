// The frame's placement: the display size with its replacements for bogus
// values, the centred position, and a real frame placed on the display
// (xvfb-run -a).

#include "launcher/launcher_frame.h"

#include <wx/display.h>

#include <string>

#include <gtest/gtest.h>

#include "launcher/launcher_window_state.h"
#include "tests/support/log_capture.h"
#include "tests/support/wx_test_app.h"

namespace {

// A non-positive size is replaced by 640 or 480. The position centres a 480 by 300 window and
// truncates toward zero: 1024x768 gives (544/2, 468/2) = (272, 234), 481x299 gives (1/2, -1/2) =
// (0, 0), and 1x1 gives (-479/2, -299/2) = (-239, -149). A display smaller than the window yields
// negative positions.
TEST(LauncherFrame, DisplaySizeAndCentredPosition) {
  struct Case {
    int width, height;
    int xsize, ysize;
    wxPoint position;
    std::string log;
  } cases[] = {
      {1024, 768, 1024, 768, wxPoint(272, 234), "OnInit(), got screen/display size of 1024, 768.\n"},
      {0, 768, 640, 768, wxPoint(80, 234),
       "Error in OnInit(), got bogus screen/display xsize of 0.  Setting to 640.\n"
       "OnInit(), got screen/display size of 640, 768.\n"},
      {1024, -5, 1024, 480, wxPoint(272, 90),
       "Error in OnInit(), got bogus screen/display ysize of -5.  Setting to 480.\n"
       "OnInit(), got screen/display size of 1024, 480.\n"},
      {481, 299, 481, 299, wxPoint(0, 0), "OnInit(), got screen/display size of 481, 299.\n"},
      {400, 200, 400, 200, wxPoint(-40, -50), "OnInit(), got screen/display size of 400, 200.\n"},
      {1, 1, 1, 1, wxPoint(-239, -149), "OnInit(), got screen/display size of 1, 1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    quen_test::LogCapture log(2);
    set_global_display_size(c.width, c.height);
    EXPECT_EQ(c.xsize, global_display_xsize);
    EXPECT_EQ(c.ysize, global_display_ysize);
    EXPECT_EQ(c.position, centred_window_position(480, 300));
    // Exact equality: a replacement's error line comes before the size line.
    EXPECT_EQ(c.log, log.text());
  }
}

TEST(LauncherFrame, IsPlacedInTheMiddleOfTheDisplayAndShown) {
  quen_test::LogCapture log(1);
  launcher_frame* frame = new launcher_frame("Veldmarch Launcher", wxDefaultPosition, wxSize(480, 300));
  // Stopping the timer keeps its ticks out of the check.
  frame->main_window->timer.Stop();
  EXPECT_FALSE(frame->IsShown());
  // Reads the display's client area into the globals, moves the frame to the middle of it and
  // shows it.
  frame->place_on_display();
  const wxRect area = wxDisplay(0u).GetClientArea();
  EXPECT_EQ(area.width, global_display_xsize);
  EXPECT_EQ(area.height, global_display_ysize);
  EXPECT_EQ(wxPoint((area.width - 480) / 2, (area.height - 300) / 2), frame->GetPosition());
  EXPECT_EQ(wxSize(480, 300), frame->GetSize());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame, frame->main_window->GetParent());
  // The children go first, then the frame.
  frame->DestroyChildren();
  frame->Destroy();
}

}  // namespace
