// The application object's start-up hook and exit banner, the network
// start-up with its TLS hook, and the icon bundle that quen_frame takes
// (xvfb-run -a).

#include "quen_wx/quen_gui_app.h"

#include <signal.h>

#include <gtest/gtest.h>
#include <wx/icon.h>

#include "quen_wx/quen_frame.h"
#include "tests/support/log_capture.h"
#include "tests/support/wx_test_app.h"

namespace {

TEST(QuenGuiApp, OnInitRunsTheRegisteredStartUp) {
  // No function gives false with no call, a nonzero return gives true, and a zero return gives
  // false after one call.
  struct Case {
    int (*function)(void*);
    bool result;
    int calls;
  } cases[] = {
      {nullptr, false, 0},
      {[](void* calls) { return ++*static_cast<int*>(calls), 1; }, true, 1},
      {[](void* calls) { return ++*static_cast<int*>(calls), 0; }, false, 1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    quen_gui_app::init_function = c.function;
    quen_gui_app::init_user_data = &calls;
    // The harness's application instance is saved and put back once the temporary app is
    // destroyed, so later tests keep it.
    wxAppConsole* toolkit_app = wxApp::GetInstance();
    {
      quen_gui_app app;
      EXPECT_EQ(c.result, app.OnInit());
    }
    wxApp::SetInstance(toolkit_app);
    EXPECT_EQ(c.calls, calls);
  }
  // Reset so no later test calls a lambda with a pointer to a counter that belonged to a finished
  // loop pass.
  quen_gui_app::init_function = nullptr;
  quen_gui_app::init_user_data = nullptr;
}

TEST(QuenGuiApp, OnExitLogsTheBannerAtLevelThree) {
  // The exit banner is logged only when the capture is at level 3, so a level-2 capture sees
  // nothing; OnExit returns 0 either way.
  for (int level : {2, 3}) {
    quen_test::LogCapture log(level);
    wxAppConsole* toolkit_app = wxApp::GetInstance();
    {
      quen_gui_app app;
      EXPECT_EQ(0, app.OnExit());
    }
    wxApp::SetInstance(toolkit_app);
    EXPECT_EQ(level == 3 ? "--------------------------- LAUNCHER EXIT --------------------------\n" : "",
              log.text());
  }
}

// The TLS start-up is the program's; without one, TLS did not start.
TEST(QuenGuiApp, NetworkStartUpIgnoresSigpipeAndRunsTheRegisteredTlsStartUp) {
  struct Case {
    int (*tls_startup)();
    int result;
  } cases[] = {
      {[] { return 1; }, 1},
      {[] { return 0; }, 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    // SIGPIPE is set back to its default first, so the ignore checked below must come from this
    // start-up call.
    signal(SIGPIPE, SIG_DFL);
    // The result follows the TLS hook's return value. A null hook counts as a failure and logs the
    // boot message at level 1.
    quen_gui_app::tls_startup_function = c.tls_startup;
    quen_test::LogCapture log(1);
    EXPECT_EQ(c.result, quen_gui_app::quen_gui_app_network_startup());
    struct sigaction action;
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(SIG_IGN, action.sa_handler);
    EXPECT_EQ(c.result ? "" : "Boot failed, SSL startup is broken.\n", log.text());
  }
  quen_gui_app::tls_startup_function = nullptr;
}

// Frames made before an icon is added have none; later ones get the bundle.
TEST(QuenGuiApp, FramesNameThemselvesAndTakeTheIconBundle) {
  // Icon state is global for the process, so this check holds only while no earlier test has set
  // an icon.
  EXPECT_EQ(nullptr, quen_gui_app::quen_gui_app_get_frame_icon_bundle());
  // The frame's name is its title with "quen frame " in front.
  quen_frame* plain = new quen_frame(nullptr, wxID_ANY, "Plain", wxDefaultPosition, wxSize(100, 50), 0);
  EXPECT_EQ("quen frame Plain", plain->GetName());
  EXPECT_EQ("Plain", plain->GetTitle());
  EXPECT_TRUE(plain->GetIcons().IsEmpty());
  // Top-level frames are released with Destroy rather than delete.
  plain->Destroy();

  wxBitmap picture(16, 16);
  wxIcon icon;
  icon.CopyFromBitmap(picture);
  // Setting an icon marks the global bundle as built and makes it the bundle that new frames
  // receive.
  quen_gui_app::quen_gui_app_set_frame_icon(icon);
  EXPECT_EQ(1, quen_gui_app::global_frame_icons_built);
  ASSERT_EQ(&quen_gui_app::global_frame_icons, quen_gui_app::quen_gui_app_get_frame_icon_bundle());
  quen_frame* with_icon = new quen_frame(nullptr, wxID_ANY, "Icons", wxDefaultPosition, wxSize(100, 50), 0);
  EXPECT_EQ(1u, with_icon->GetIcons().GetIconCount());
  with_icon->Destroy();
}

}  // namespace
