// The toolkit application of a GUI test program.
//
// Including this header in a test program (once, in one source file)
// registers a test environment that initialises wxWidgets before the first
// test and cleans it up after the last; the program must link the toolkit
// (through quen_wx) and run on a display (xvfb-run -a). A toolkit assertion
// fails the running test instead of opening a dialog. run_events_until
// handles the toolkit's events, on the test's thread, until a condition
// holds.

#ifndef TESTS_SUPPORT_WX_TEST_APP_H
#define TESTS_SUPPORT_WX_TEST_APP_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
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
// done() is true; gives up when no event arrives for a generous while or
// after a bounded number of events. Returns done().
template <typename Done>
bool run_events_until(Done done) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (int events = 0; events < 100000 && !done(); ++events) {
    wxTheApp->ProcessPendingEvents();
    if (done() || loop.DispatchTimeout(10000) <= 0) break;
  }
  wxTheApp->ProcessPendingEvents();
  return done();
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_WX_TEST_APP_H
