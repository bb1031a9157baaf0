// A private X display for tests: an Xvfb server started by the test.
//
// Tests that drive a program's window with keys and screenshots start a
// display of their own, so that nothing else (another test running in
// parallel, a desktop) owns the focus or covers the window. Xvfb chooses a
// free display number itself (-displayfd) and accepts local clients only.
// Use from one thread.

#ifndef TESTS_SUPPORT_XVFB_DISPLAY_H
#define TESTS_SUPPORT_XVFB_DISPLAY_H

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  ~XvfbDisplay() { stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // Starts Xvfb with one screen of width by height pixels at 24 bits per
  // pixel and waits until it accepts clients. Returns false, with a test
  // failure showing Xvfb's output, when it did not come up.
  bool start(int width, int height);

  // Stops the server; its clients lose their connection.
  void stop();

  // The value for DISPLAY (":<number>"), empty while not started.
  const std::string& name() const { return name_; }

 private:
  TempDir dir_;
  ChildProcess process_;
  std::string name_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_XVFB_DISPLAY_H
