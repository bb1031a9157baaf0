// The launcher's main window in its real frame under a display
// (xvfb-run -a): layout, the status lines of both screens, keys, the
// progress event from another thread, and the window carrying out what its
// control decides (the decisions themselves are tested in
// launcher_control_test.cpp). The timer is stopped and its ticks are handed
// to the window one by one, so no step depends on the clock. Update runs
// started by the window go to a closed loopback port and end at once.

#include "launcher/launcher_mw.h"

#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher_core/launcher_config.h"
#include "launcher/launcher_frame.h"
#include "quen_updater/update_run_result.h"
#include "launcher_core/launcher_state.h"
#include "launcher/launcher_window_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_core/quen_system.h"
#include "tests/support/free_port.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx_test_app.h"

namespace {

using ::testing::HasSubstr;

const int kNoExit = -1000;

// A lock that is busy for the first busy_attempts attempts, then the real
// one.
struct LateLock {
  int busy_attempts;
  int attempts = 0;

  static int take(void* self, const char* path) {
    LateLock* lock = static_cast<LateLock*>(self);
    return ++lock->attempts <= lock->busy_attempts ? -1 : quen_try_get_file_lock(path);
  }
};

// A launcher frame on a fresh configuration directory, the process-wide
// flags at their start values, the log captured at level 3, updates sent to
// a closed port (retried without pauses), and the window's exit recorded
// instead of taken.
class LauncherMw : public ::testing::Test {
 protected:
  LauncherMw() {
    beta_test_enable = 0;
    download_speed_limit = 0;
    EXPECT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
    config_dir_ = quen_client_get_config_directory_path();
    fill(manifest_file_name, "/executables/update_manifest.lst");
    fill(executable_dest_dir, "/executables");
    fill(crash_detect_filename, "/bootname.txt");
    fill(global_lock_filename, "/executables/lock.tmp");
    quen_test::make_dirs(config_dir_ + "/executables");
    global_lock_fd = -1;
    downloader_finished = 0;
    last_run_result = update_run_result::done;
    download_thread_started = 0;
    mw_constructor_finished = 0;
    frame_ = new launcher_frame("Veldmarch Launcher", wxDefaultPosition, wxSize(480, 300));
    frame_->Show();
    mw_ = frame_->main_window;
    mw_->timer.Stop();
    mw_->exit_function = [](void* code, int value) { *static_cast<int*>(code) = value; };
    mw_->exit_user_data = &exit_code_;
  }

  ~LauncherMw() override {
    // An update run still going would post to a window that is gone.
    if (download_thread_started) quen_test::run_events_until([] { return downloader_finished != 0; });
    frame_->DestroyChildren();
    frame_->Destroy();
  }

  void fill(Buffer& path, const char* suffix) {
    path.clear();
    path.append(config_dir_.c_str());
    path.append(suffix);
  }

  // One tick of the window's timer. Returns false once the window has
  // destroyed itself. The handler is called directly: the toolkit's
  // dispatcher must not return into a window that deleted itself.
  bool tick() {
    wxTimerEvent event(mw_->timer);
    mw_->OnTimer(event);
    return window_alive();
  }

  bool window_alive() const { return frame_->GetChildren().IndexOf(mw_) != wxNOT_FOUND; }

  // A key press through the event table. Returns whether it was passed on.
  bool press(int key_code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key_code;
    event.SetEventObject(mw_);
    mw_->ProcessWindowEvent(event);
    return event.GetSkipped();
  }

  std::string line(const wxStaticText& text) const { return text.GetLabel().ToStdString(); }

  void expect_lines(const std::string& top, const std::string& middle, const std::string& bottom) {
    EXPECT_EQ(top, line(mw_->top_text));
    EXPECT_EQ(middle, line(mw_->middle_text));
    EXPECT_EQ(bottom, line(mw_->bottom_text));
  }

  // Waits for the update run that the window started to end.
  bool run_ended() {
    return quen_test::run_events_until([] { return downloader_finished != 0; });
  }

  // The update runs retry the closed server as the product does, without
  // its pauses.
  quen_test::TempDir home_;
  quen_test::ScopedEnv home_variable_{"HOME", home_.path().c_str()};
  std::string closed_server_ = "127.0.0.1:" + std::to_string(quen_test::pick_free_port());
  quen_test::ScopedEnv server_variable_{"VELDMARCH_UPDATE_SERVER", closed_server_.c_str()};
  quen_test::LogCapture log_{3};
  std::string config_dir_;
  launcher_frame* frame_;
  launcher_mw* mw_;
  int exit_code_ = kNoExit;
};

// What the window's constructor sets up is seen on the screen and through
// the screenshot of the whole-program test; here the layout and the timer's
// way to the control.
TEST_F(LauncherMw, IsLaidOutInItsFrameAndHandsTicksToTheControl) {
  EXPECT_EQ("quen frame Veldmarch Launcher", frame_->GetName());
  EXPECT_EQ(wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN,
            frame_->GetWindowStyleFlag() & (wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN));
  EXPECT_EQ(0, frame_->GetWindowStyleFlag() & (wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER));
  EXPECT_EQ(wxRect(0, 0, 480, 300), mw_->GetRect());
  EXPECT_EQ(*wxBLACK, mw_->GetBackgroundColour());
  global_lock_fd = 1000;  // As if held: the tick only counts.
  wxTimerEvent tick_event(mw_->timer);
  mw_->ProcessWindowEvent(tick_event);
  EXPECT_EQ(20, mw_->control.elapsed_ms) << "the timer's ticks reach OnTimer and the control";

  struct Child {
    const char* name;
    wxWindow* window;
    wxRect rect;
  } children[] = {
      {"top", &mw_->top_text, wxRect(10, 230, 460, 15)},
      {"middle", &mw_->middle_text, wxRect(10, 245, 460, 15)},
      {"bottom", &mw_->bottom_text, wxRect(10, 260, 460, 15)},
      {"progress bar", mw_->progress_bar, wxRect(10, 280, 460, 10)},
  };
  for (const Child& c : children) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rect, c.window->GetRect());
    EXPECT_EQ(mw_, c.window->GetParent());
    EXPECT_TRUE(c.window->IsShown());
  }
  for (wxStaticText* text : {&mw_->top_text, &mw_->middle_text, &mw_->bottom_text}) {
    EXPECT_EQ("Veldmarch Launcher", line(*text)) << "until the first status message";
    EXPECT_TRUE(text->GetWindowStyleFlag() & wxST_NO_AUTORESIZE);
  }
}

TEST_F(LauncherMw, StatusLinesFollowTheScreenBetaModeAndProgress) {
  const std::string config_line = "Config Dir: " + config_dir_;
  struct Case {
    int beta;
    int keyboard_mode;
    double percent;
    int thread_started;
    std::string top, middle, bottom;
  } cases[] = {
      {0, 0, 0, 0, "", "(press 'escape' for options)", ""},
      {0, 0, 0, 1, "", "(press 'escape' for options)", "Checking for updates..."},
      {0, 0, 12.34, 1, "", "(press 'escape' for options)", "Downloading - 12.3%"},
      {0, 0, 100, 0, "", "(press 'escape' for options)", "Downloading - 100.0%"},
      {1, 0, 0, 1, config_line, "(beta test mode - press 'escape' for options)", "Checking for updates..."},
      {2, 0, 0.05, 1, config_line, "(beta test mode - press 'escape' for options)", "Downloading - 0.1%"},
      {0, 1, 12.34, 1, "", "Launcher Version: 1.096.03-mac-rc6 - no speed limit",
       "Press 'escape' to continue, 'b' to enter BETA TEST mode, 'l' for speed."},
      {1, 1, 0, 0, config_line, "Launcher Version: 1.096.03-mac-rc6 - no speed limit",
       "Press 'escape' to continue, 'b' to leave BETA TEST mode, 'l' for speed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << ", options " << c.keyboard_mode << ", " << c.percent
                                    << "%, started " << c.thread_started);
    beta_test_enable = c.beta;
    mw_->control.keyboard_mode = c.keyboard_mode;
    mw_->progress_bar->set_progress_percent_nodisplay(c.percent);
    download_thread_started = c.thread_started;
    mw_->display_keyboard_handler_message();
    expect_lines(c.top, c.middle, c.bottom);
    for (wxStaticText* text : {&mw_->top_text, &mw_->middle_text, &mw_->bottom_text}) {
      EXPECT_EQ(*wxWHITE, text->GetForegroundColour());
    }
  }
}

// Keys reach the control through the event table; the window shows the
// screen they lead to, passes every key but Q on, and ends the process on Q.
TEST_F(LauncherMw, KeysChangeTheStatusLinesAndQQuits) {
  save_system_config();
  struct Step {
    const char* name;
    int key;
    bool passed_on;
    int exit_code;
    const char* middle;
  } steps[] = {
      {"escape opens the options", WXK_ESCAPE, true, kNoExit, "Launcher Version: 1.096.03-mac-rc6 - no speed limit"},
      {"B enters beta mode", 'B', true, kNoExit, "Launcher Version: 1.096.03-mac-rc6 - no speed limit"},
      {"L sets a speed limit", 'L', true, kNoExit, "Launcher Version: 1.096.03-mac-rc6 - speed limit: 256 kB/s"},
      {"escape closes the options", WXK_ESCAPE, true, kNoExit, "(beta test mode - press 'escape' for options)"},
      {"another key does nothing", 'X', true, kNoExit, "(beta test mode - press 'escape' for options)"},
      {"B leaves beta mode", 'B', true, kNoExit, "(press 'escape' for options)"},
      {"escape again", WXK_ESCAPE, true, kNoExit, "Launcher Version: 1.096.03-mac-rc6 - speed limit: 256 kB/s"},
      {"Q ends the process", 'Q', false, 0, "Launcher Version: 1.096.03-mac-rc6 - speed limit: 256 kB/s"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    exit_code_ = kNoExit;
    EXPECT_EQ(s.passed_on, press(s.key));
    EXPECT_EQ(s.exit_code, exit_code_);
    EXPECT_EQ(s.middle, line(mw_->middle_text));
  }
  // No update run had ended, so B started none.
  EXPECT_EQ(0, download_thread_started);
}

// The updater thread reports; the main thread paints the bar and the line.
TEST_F(LauncherMw, ProgressFromAnotherThreadReachesTheBarAndTheBottomLine) {
  download_thread_started = 1;  // As if a run were going on.
  downloader_finished = 1;
  mw_->display_keyboard_handler_message();
  std::thread updater([this] { mw_->show_progress_percent(12.34); });
  updater.join();
  EXPECT_EQ(0.0, mw_->progress_bar->progress_percent) << "the bar is the main thread's";
  ASSERT_TRUE(quen_test::run_events_until([&] { return mw_->progress_bar->displayed_percent == 12.34; }));
  EXPECT_EQ(12.34, mw_->progress_bar->progress_percent);
  EXPECT_EQ("Downloading - 12.3%", line(mw_->bottom_text));

  // On the options screen the event repaints the bar, and the lines stay.
  press(WXK_ESCAPE);
  std::thread again([this] { mw_->update_download_progress_bar(50); });
  again.join();
  ASSERT_TRUE(quen_test::run_events_until([&] { return mw_->progress_bar->displayed_percent == 50; }));
  EXPECT_EQ("Press 'escape' to continue, 'b' to enter BETA TEST mode, 'l' for speed.", line(mw_->bottom_text));
  press(WXK_ESCAPE);
  EXPECT_EQ("Downloading - 50.0%", line(mw_->bottom_text));

  // With the speed and the time left, the run's status line takes its place.
  const std::string status = "Downloading - 50.0% - 2.1 MB/s - 12 s left";
  std::thread rate([&] { mw_->show_download_status(status); });
  rate.join();
  ASSERT_TRUE(quen_test::run_events_until([&] { return line(mw_->bottom_text) == status; }));
}

// The options screen names the S key while it works, in place of the
// configuration directory; S boots at once (here: nothing to boot, so the
// window goes and the process ends), and leaves install_mutex free when the
// boot returns. A failed run's line replaces the progress.
TEST_F(LauncherMw, TheOptionsScreenNamesTheSkipKeyAndAFailedRunSaysWhy) {
  const std::string skip_line = "Press 's' to start the game now, without waiting for the update.";
  beta_test_enable = 1;
  global_lock_fd = 1000;  // As if held by a run going on.
  download_thread_started = 1;
  press(WXK_ESCAPE);
  expect_lines(skip_line, "Launcher Version: 1.096.03-mac-rc6 - no speed limit",
               "Press 'escape' to continue, 'b' to leave BETA TEST mode, 'l' for speed.");
  press(WXK_ESCAPE);
  EXPECT_EQ("Config Dir: " + config_dir_, line(mw_->top_text));

  downloader_finished = 1;
  last_run_result = update_run_result::disk_full;
  ASSERT_TRUE(tick());
  EXPECT_EQ(update_run_result_sentence(update_run_result::disk_full), line(mw_->bottom_text));
  last_run_result = update_run_result::done;

  press(WXK_ESCAPE);
  EXPECT_EQ(exit_code_, kNoExit);
  // Called directly: the dispatcher must not return into a window that
  // deleted itself.
  wxKeyEvent skip_key(wxEVT_KEY_DOWN);
  skip_key.m_keyCode = 'S';
  mw_->KeyDownEvent(skip_key);
  EXPECT_EQ(0, exit_code_);
  EXPECT_FALSE(window_alive());
  EXPECT_THAT(log_.text(), HasSubstr("Update skipped by the player, booting the installed client now.\n"
                                     "\nSorry, no executables found - cannot start game.\n"));
  EXPECT_TRUE(install_mutex.try_lock());
  install_mutex.unlock();
  download_thread_started = 0;
}

TEST_F(LauncherMw, TicksBeforeTheConstructorFinishedAreIgnored) {
  mw_constructor_finished = 0;
  EXPECT_TRUE(tick());
  EXPECT_EQ(0, mw_->control.elapsed_ms);
  EXPECT_THAT(log_.text(), HasSubstr("launcher_mw::OnTimer() - constructor not finished?\n"));
}

// The window carries out its control's decisions in the frame: the tick
// after the lock comes free starts the update run (which fails on the
// closed port, unseen), B after that run starts another, and once that one
// has ended and a second of ticks has passed the boot runs: with nothing to
// boot, the window goes and the process ends with exit code 0.
TEST_F(LauncherMw, StartsTheRunsAndBootsAsItsControlDecides) {
  LateLock lock{10};
  mw_->control.try_lock = LateLock::take;
  mw_->control.lock_user_data = &lock;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
  EXPECT_LT(global_lock_fd, 0);
  EXPECT_EQ("Veldmarch Launcher", line(mw_->bottom_text)) << "no status while waiting";
  ASSERT_TRUE(tick());
  EXPECT_GE(global_lock_fd, 0);
  EXPECT_EQ(1, download_thread_started);
  EXPECT_THAT(log_.text(), HasSubstr("OnTimer(), late start of updater thread.\n"));
  EXPECT_EQ("Checking for updates...", line(mw_->bottom_text));
  ASSERT_TRUE(run_ended());
  EXPECT_THAT(log_.text(), HasSubstr("Error fetching update file 'manifest_macos_executables.txt.gz'"));
  ASSERT_TRUE(tick());
  EXPECT_EQ(update_run_result_sentence(update_run_result::server_unreachable), line(mw_->bottom_text))
      << "the next tick shows why the run failed";
  mw_->control.failure_notice_ms = 100;

  const size_t first_run_log = log_.text().size();
  press('B');
  EXPECT_EQ(1, config_get_beta_test_enable());
  EXPECT_EQ("(beta test mode - press 'escape' for options)", line(mw_->middle_text));
  EXPECT_GE(global_lock_fd, 0);
  ASSERT_TRUE(run_ended());
  const std::string second_run = log_.text().substr(first_run_log);
  EXPECT_THAT(second_run, HasSubstr("OnTimer(), late start of updater thread.\n"));
  EXPECT_THAT(second_run, HasSubstr("Error fetching update file"));

  while (mw_->control.elapsed_ms < 1000) ASSERT_TRUE(tick());
  EXPECT_EQ(kNoExit, exit_code_);
  EXPECT_FALSE(tick());
  EXPECT_EQ(0, exit_code_);
  EXPECT_THAT(log_.text(), HasSubstr("\nSorry, no executables found - cannot start game.\n"
                                     "This launcher will attempt to download one if you restart it.\n"));
}

}  // namespace
