// The toolkit application of a GUI test program.
//
// Including this header in a test program (once, in one source file)
// registers a test environment that initialises wxWidgets before the first
// test and cleans it up after the last; the program must link the toolkit
// (through quen_wx) and run on a display (xvfb-run -a). A toolkit assertion
// fails the running test instead of opening a dialog. run_events_until
// handles the toolkit's events, on the test's thread, until a condition
// holds. TestFrame gives the windows under test a shown frame to live in.

#ifndef TESTS_SUPPORT_WX_TEST_APP_H
#define TESTS_SUPPORT_WX_TEST_APP_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace quen_test {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "wx_test";
    static char* argv[] = {name, nullptr};
    // The accessibility bridge is of no use here and leaks at exit.
    setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "cannot initialise the toolkit: no display?";
    wxSetAssertHandler(&fail_on_assert);
  }
  void TearDown() override { wxEntryCleanup(); }

 private:
  static void fail_on_assert(const wxString& file, int line, const wxString& function,
                             const wxString& condition, const wxString& message) {
    ADD_FAILURE() << "toolkit assertion " << condition.utf8_str() << " in " << function.utf8_str()
                  << " (" << file.utf8_str() << ":" << line << "): " << message.utf8_str();
  }
};

inline ::testing::Environment* const wx_environment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Dispatches toolkit events (and the application's pending events) until
// done() is true, for at most a generous while (some 20 seconds without a
// matching event). Returns done().
template <typename Done>
bool run_events_until(Done done) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (int round = 0; round < 200 && !done(); ++round) {
    wxTheApp->ProcessPendingEvents();
    // Handles what has arrived, waiting up to 100 ms for something to.
    loop.DispatchTimeout(100);
  }
  wxTheApp->ProcessPendingEvents();
  return done();
}

// A shown 480 x 300 frame with one plain child window, container, to put
// the windows under test in (a frame stretches a sole child over itself).
// The destructor destroys the windows at once.
class TestFrame {
 public:
  TestFrame()
      : frame(new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(480, 300))),
        container(new wxWindow(frame, wxID_ANY)) {
    frame->Show();
  }
  ~TestFrame() {
    frame->DestroyChildren();
    frame->Destroy();
  }
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  wxFrame* frame;
  wxWindow* container;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_WX_TEST_APP_H
