// The launcher's control loop without a window or display: lock retries,
// giving up, the late start, the boot's timing, the keys and beta toggling.
// Ticks are handed over one by one with their milliseconds (a fake clock),
// the lock is a fake one, except in one test where a forked child holds the
// real lock file, and no thread is started: a test sets downloader_finished
// as an update run would.

#include "launcher_core/launcher_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_early_check.h"
#include "quen_updater/update_run_result.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_core/quen_system.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/step_gate.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kAnotherLauncher[] =
    "\nSorry, it looks like there's another version of the launcher downloading\n"
    "updates right now.  Please try again when it's finished.\n\n";
const char kLateStart[] = "OnTimer(), late start of updater thread.\n";

// A lock that is busy until a given attempt, then handed out as
// descriptor kFakeFd (never a real file: no thread here closes it); or,
// with unusable set, a lock file that cannot be opened.
struct FakeLock {
  static constexpr int kFakeFd = 1000;
  // The attempt (counted from 1) from which the lock is free; 0: never.
  int free_from = 0;
  bool unusable = false;
  int attempts = 0;
  std::string path;

  // Makes control take its lock from this one.
  void attach(launcher_control* control) {
    control->try_lock = take;
    control->lock_user_data = this;
  }

  static int take(void* self, const char* path) {
    FakeLock* lock = static_cast<FakeLock*>(self);
    ++lock->attempts;
    lock->path = path;
    if (lock->unusable) return -2;
    return lock->free_from != 0 && lock->attempts >= lock->free_from ? kFakeFd : LAUNCHER_LOCK_BUSY;
  }
};

// A control on its own fake lock.
struct ControlOnFakeLock {
  ControlOnFakeLock() { lock.attach(&control); }
  launcher_control control;
  FakeLock lock;
};

// The log of one case: what is logged after the capture has opened its
// file (which logs a line of its own).
class CaseLog {
 public:
  explicit CaseLog(int level) : capture_(level), opened_(capture_.text().size()) {}
  std::string text() const { return capture_.text().substr(opened_); }

 private:
  quen_test::LogCapture capture_;
  size_t opened_;
};

// Holds the lock file at path in a child process until release().
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold[1]);
      char got = quen_try_get_file_lock(path.c_str()) >= 0 ? 'y' : 'n';
      if (write(ready[1], &got, 1) != 1) _exit(1);
      char byte;
      while (read(hold[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    char got = 'n';
    held_ = read(ready[0], &got, 1) == 1 && got == 'y';
    close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }

  // Ends the child, which frees the lock.
  void release() {
    if (pid_ <= 0) return;
    close(hold_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool held_ = false;
};

// A fresh configuration directory (key B rewrites launcher.cfg there), the
// process-wide state of the update run at its start values with the lock
// path set, and a control on the fake lock. Each test or case captures its
// own log (CaseLog).
class LauncherControl : public ::testing::Test {
 protected:
  LauncherControl() {
    beta_test_enable = 0;
    download_speed_limit = 0;
    EXPECT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
    config_dir_ = quen_client_get_config_directory_path();
    quen_test::make_dirs(config_dir_ + "/executables");
    global_lock_filename.clear();
    global_lock_filename.append((config_dir_ + "/executables/lock.tmp").c_str());
    global_lock_fd = -1;
    downloader_finished = 0;
    last_run_result = update_run_result::done;
    lock_.attach(&control_);
  }

  quen_test::TempDir home_;
  quen_test::ScopedEnv home_variable_{"HOME", home_.path().c_str()};
  std::string config_dir_;
  FakeLock lock_;
  launcher_control control_;
};

// Without the lock every tick tries it again: the first success starts the
// run late, and without one the launcher gives up once 3001 ms of ticks
// have passed, whatever their length (20 ms each when on time).
TEST_F(LauncherControl, RetriesTheLockThenStartsLateOrGivesUp) {
  struct Case {
    const char* name;
    int tick_ms;
    int free_from;  // attempt from which the lock is free; 0: never
    int acting_tick;
    launcher_action action;
  } cases[] = {
      {"held elsewhere throughout: the 151st tick gives up", 20, 0, 151, LAUNCHER_ACTION_GIVE_UP},
      {"freed at once", 20, 1, 1, LAUNCHER_ACTION_START_RUN},
      {"freed after a second", 20, 51, 51, LAUNCHER_ACTION_START_RUN},
      {"freed on the tick that would give up", 20, 151, 151, LAUNCHER_ACTION_START_RUN},
      {"freed a tick too late", 20, 152, 151, LAUNCHER_ACTION_GIVE_UP},
      {"1 ms ticks give up at 3001 ms", 1, 0, 3001, LAUNCHER_ACTION_GIVE_UP},
      {"slow 100 ms ticks give up at 3100 ms", 100, 0, 31, LAUNCHER_ACTION_GIVE_UP},
      {"one tick of 3001 ms", 3001, 0, 1, LAUNCHER_ACTION_GIVE_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseLog log(3);
    launcher_control control;
    FakeLock lock;
    lock.free_from = c.free_from;
    lock.attach(&control);
    global_lock_fd = -1;
    int acting_tick = 0;
    launcher_action action = LAUNCHER_ACTION_NOTHING;
    while (action == LAUNCHER_ACTION_NOTHING && acting_tick < 5000) {
      action = control.tick(c.tick_ms);
      ++acting_tick;
    }
    EXPECT_EQ(c.acting_tick, acting_tick);
    EXPECT_EQ(c.action, action);
    EXPECT_EQ(c.acting_tick * c.tick_ms, control.elapsed_ms);
    EXPECT_EQ(c.acting_tick, lock.attempts) << "one attempt per tick";
    EXPECT_EQ(config_dir_ + "/executables/lock.tmp", lock.path);
    if (c.action == LAUNCHER_ACTION_START_RUN) {
      EXPECT_EQ(FakeLock::kFakeFd, global_lock_fd);
      EXPECT_EQ(kLateStart, log.text());
    } else {
      EXPECT_LT(global_lock_fd, 0);
      EXPECT_EQ(kAnotherLauncher, log.text());
    }
  }
}

// The log lines follow the log level: the late start from level 2, the
// "another version" lines from level 1.
TEST_F(LauncherControl, LogLinesFollowTheLogLevel) {
  struct Case {
    int level;
    int free_from;
    std::string log;
  } cases[] = {
      {0, 0, ""}, {1, 0, kAnotherLauncher}, {1, 1, ""}, {2, 1, kLateStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", free from " << c.free_from);
    CaseLog log(c.level);
    launcher_control control;
    FakeLock lock;
    lock.free_from = c.free_from;
    lock.attach(&control);
    global_lock_fd = -1;
    launcher_action action = control.tick(3001);
    EXPECT_NE(LAUNCHER_ACTION_NOTHING, action);
    EXPECT_EQ(c.log, log.text());
  }
}

// The launcher's own lock, held by another process: the ticks wait, and the
// tick after it is freed takes it for this process.
TEST_F(LauncherControl, TakesTheRealLockOnceAnotherProcessFreesIt) {
  CaseLog log(3);
  launcher_control control;
  LockHolder other(global_lock_filename.text);
  ASSERT_TRUE(other.held());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(LAUNCHER_ACTION_NOTHING, control.tick(20)) << "tick " << i + 1;
  EXPECT_LT(global_lock_fd, 0);
  other.release();
  EXPECT_EQ(LAUNCHER_ACTION_START_RUN, control.tick(20));
  ASSERT_GE(global_lock_fd, 0);
  EXPECT_EQ(kLateStart, log.text());
  quen_release_file_lock(global_lock_fd);
}

// With the lock held (or held and closed by a finished run, the number
// left in global_lock_fd), the boot waits for the end of the update run,
// 1001 ms of ticks and a closed options screen, and the lock is not tried
// again.
TEST_F(LauncherControl, BootsOnceTheRunHasEndedAfterASecondWithTheOptionsClosed) {
  struct Case {
    const char* name;
    int tick_ms;
    int run_ends_at;     // tick from which downloader_finished is set; 0: never
    int options_closed;  // tick from which the options screen is closed
    int boot_tick;       // 0: no boot within 2000 ticks
  } cases[] = {
      {"run over at once: the 51st tick boots", 20, 1, 1, 51},
      {"1 ms ticks boot at 1001 ms", 1, 1, 1, 1001},
      {"one slow tick of 1001 ms", 1001, 1, 1, 1},
      {"run over after 1.6 seconds", 20, 80, 1, 80},
      {"options closed after 2 seconds", 20, 1, 100, 100},
      {"run never over", 20, 0, 1, 0},
      {"options never closed", 20, 1, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    launcher_control control;
    FakeLock lock;
    lock.attach(&control);
    global_lock_fd = 7;
    int boot_tick = 0;
    for (int i = 1; i <= 2000 && boot_tick == 0; ++i) {
      downloader_finished = c.run_ends_at != 0 && i >= c.run_ends_at;
      control.keyboard_mode = i < c.options_closed;
      const launcher_action action = control.tick(c.tick_ms);
      if (action == LAUNCHER_ACTION_BOOT) {
        boot_tick = i;
      } else {
        ASSERT_EQ(LAUNCHER_ACTION_NOTHING, action) << "tick " << i;
      }
    }
    EXPECT_EQ(c.boot_tick, boot_tick);
    EXPECT_EQ(0, lock.attempts);
    EXPECT_EQ(7, global_lock_fd);
  }
}

// The check made during the wait is asked to foresee the boot again when a
// tick sees the run's end and when B is pressed; the boot then waits until
// it has settled, while S boots at once. The worker (over an empty folder)
// is held before its second choice, so that it is not settled meanwhile.
TEST_F(LauncherControl, TheBootWaitsForTheEarlyCheckAskedAgainAtTheRunsEndAndOnB) {
  for (bool key_b : {false, true}) {
    SCOPED_TRACE(key_b ? "B pressed during the run" : "the run's end");
    quen_test::TempDir folder;
    quen_test::StepGate<launcher_early_step> gate;
    gate.hold_at(launcher_early_step::foresee, 2);
    launcher_early_check early;
    launcher_early_check_settings settings;
    settings.directory = folder.path();
    settings.crash_detect_path = folder.file("bootname.txt");
    settings.before_step = quen_test::StepGate<launcher_early_step>::pass_through;
    settings.step_user_data = &gate;
    ASSERT_TRUE(early.start(settings));
    ASSERT_TRUE(quen_test::eventually([&] { return early.settled(); }));
    ControlOnFakeLock fake;
    launcher_control& control = fake.control;
    control.early_check = &early;
    global_lock_fd = 7;
    downloader_finished = 0;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(LAUNCHER_ACTION_NOTHING, control.tick(20));
    if (key_b) {
      EXPECT_EQ(LAUNCHER_ACTION_SHOW_STATUS, control.key_down(LAUNCHER_KEY_B));
      EXPECT_FALSE(early.settled());
    }
    downloader_finished = 1;
    EXPECT_EQ(LAUNCHER_ACTION_NOTHING, control.tick(20)) << "1020 ms, the run over";
    EXPECT_FALSE(early.settled());
    gate.wait_held();
    EXPECT_EQ(LAUNCHER_ACTION_NOTHING, control.tick(20));
    control.keyboard_mode = 1;
    EXPECT_EQ(LAUNCHER_ACTION_BOOT, control.key_down(LAUNCHER_KEY_S));
    control.keyboard_mode = 0;
    gate.open();
    ASSERT_TRUE(quen_test::eventually([&] { return early.settled(); }));
    EXPECT_EQ(LAUNCHER_ACTION_BOOT, control.tick(20));
    beta_test_enable = 0;
  }
}

// Escape flips the options screen, B the stored beta setting (while a run
// goes on nothing else happens), Q quits, other keys do nothing.
TEST_F(LauncherControl, KeysToggleTheOptionsScreenAndBetaModeAndQQuits) {
  CaseLog log(3);
  const std::string config_file = config_dir_ + "/launcher.cfg";
  save_system_config();
  global_lock_fd = 7;
  struct Step {
    const char* name;
    int key;
    launcher_action action;
    int keyboard_mode, beta;
  } steps[] = {
      {"escape opens the options", LAUNCHER_KEY_ESCAPE, LAUNCHER_ACTION_SHOW_STATUS, 1, 0},
      {"B enters beta mode", LAUNCHER_KEY_B, LAUNCHER_ACTION_SHOW_STATUS, 1, 1},
      {"escape closes the options", LAUNCHER_KEY_ESCAPE, LAUNCHER_ACTION_SHOW_STATUS, 0, 1},
      {"another key does nothing", 'X', LAUNCHER_ACTION_NOTHING, 0, 1},
      {"B leaves beta mode", LAUNCHER_KEY_B, LAUNCHER_ACTION_SHOW_STATUS, 0, 0},
      {"escape again", LAUNCHER_KEY_ESCAPE, LAUNCHER_ACTION_SHOW_STATUS, 1, 0},
      {"Q quits", LAUNCHER_KEY_Q, LAUNCHER_ACTION_QUIT, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.action, control_.key_down(s.key));
    EXPECT_EQ(s.keyboard_mode, control_.keyboard_mode);
    EXPECT_EQ(s.beta, config_get_beta_test_enable());
    EXPECT_THAT(quen_test::read_file(config_file),
                HasSubstr("<beta_test_enable>" + std::to_string(s.beta) + "</beta_test_enable>"));
  }
  EXPECT_EQ(0, lock_.attempts) << "no run had ended, so B started none";
  EXPECT_EQ(7, global_lock_fd);
  EXPECT_THAT(log.text(), Not(HasSubstr(kLateStart)));
}

// L on the options screen sets the speed limit's next step
// (download_speed_limit_test.cpp has them all), kept in launcher.cfg at
// once; elsewhere it does nothing.
TEST_F(LauncherControl, LStepsTheSpeedLimitOnTheOptionsScreen) {
  CaseLog log(1);
  const std::string config_file = config_dir_ + "/launcher.cfg";
  global_lock_fd = 7;
  EXPECT_EQ(LAUNCHER_ACTION_NOTHING, control_.key_down(LAUNCHER_KEY_L));
  EXPECT_EQ(0, config_get_download_speed_limit()) << "not on the normal screen";
  control_.key_down(LAUNCHER_KEY_ESCAPE);
  for (int64_t step : {256000, 512000}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(LAUNCHER_ACTION_SHOW_STATUS, control_.key_down(LAUNCHER_KEY_L));
    EXPECT_EQ(step, config_get_download_speed_limit());
    EXPECT_THAT(quen_test::read_file(config_file),
                HasSubstr("<download_speed_limit>" + std::to_string(step) + "</download_speed_limit>"));
  }
  EXPECT_THAT(log.text(), HasSubstr("Download speed limit: 256 kB/s.\nDownload speed limit: 512 kB/s.\n"));
  EXPECT_EQ(0, lock_.attempts) << "no new run";
}

// B after a run has ended takes the lock again for a new run with the new
// setting; if another launcher has taken it meanwhile, the next tick
// retries it and gives up at once once 3001 ms have passed.
TEST_F(LauncherControl, BetaToggleAfterARunTakesTheLockForANewOne) {
  struct Case {
    const char* name;
    int elapsed_before;
    bool lock_free;
    bool free_on_next_tick;
    launcher_action key_action;
    launcher_action next_tick;
  } cases[] = {
      {"lock free: a new run", 5000, true, true, LAUNCHER_ACTION_START_RUN, LAUNCHER_ACTION_NOTHING},
      {"lock taken late in the run: give up", 5000, false, false, LAUNCHER_ACTION_SHOW_STATUS,
       LAUNCHER_ACTION_GIVE_UP},
      {"lock taken early: keep retrying", 1000, false, false, LAUNCHER_ACTION_SHOW_STATUS, LAUNCHER_ACTION_NOTHING},
      {"lock freed by the next tick: late start", 5000, false, true, LAUNCHER_ACTION_SHOW_STATUS,
       LAUNCHER_ACTION_START_RUN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseLog log(3);
    launcher_control control;
    FakeLock lock;
    lock.free_from = c.lock_free ? 1 : c.free_on_next_tick ? 2 : 0;
    lock.attach(&control);
    control.elapsed_ms = c.elapsed_before;
    global_lock_fd = 7;  // Closed by the finished run, the number left.
    downloader_finished = 1;
    const int beta_before = config_get_beta_test_enable();

    EXPECT_EQ(c.key_action, control.key_down(LAUNCHER_KEY_B));
    EXPECT_EQ(beta_before ? 0 : 1, config_get_beta_test_enable());
    EXPECT_EQ(1, lock.attempts);
    EXPECT_EQ(c.lock_free ? FakeLock::kFakeFd : -1, global_lock_fd);
    // The setting is saved before the lock is taken.
    EXPECT_EQ("Saving system config to file '" + config_dir_ + "/launcher.cfg'.\n" + (c.lock_free ? kLateStart : ""),
              log.text());

    // The new run would set downloader_finished to 0 at its start.
    if (c.key_action == LAUNCHER_ACTION_START_RUN) downloader_finished = 0;
    EXPECT_EQ(c.next_tick, control.tick(20));
  }
}

// Ticks until the first one that asks for something other than NOTHING
// (at most limit ticks of tick_ms); returns its number, 0 when none did.
int ticks_until_action(launcher_control& control, int tick_ms, launcher_action* action, int limit = 5000) {
  for (int i = 1; i <= limit; ++i) {
    *action = control.tick(tick_ms);
    if (*action != LAUNCHER_ACTION_NOTHING) return i;
  }
  return 0;
}

// A lock file that cannot be opened is no other launcher: the update is
// skipped, the first tick says why, the lock is not tried again, and the
// boot follows once the second has passed and the player had time to read
// the line.
TEST_F(LauncherControl, AnUnusableLockFileSkipsTheUpdateAndBootsAfterSayingWhy) {
  CaseLog log(3);
  lock_.unusable = true;
  const std::string line = update_run_result_sentence(update_run_result::lock_unusable);
  EXPECT_EQ(LAUNCHER_ACTION_SHOW_STATUS, control_.tick(20));
  EXPECT_EQ(line, control_.status_line());
  EXPECT_EQ("Unable to open the updater lock file '" + config_dir_ + "/executables/lock.tmp', skipping the update.\n" +
                line + "\n",
            log.text());
  launcher_action action = LAUNCHER_ACTION_NOTHING;
  EXPECT_EQ(101, ticks_until_action(control_, 20, &action) + 1) << "boot at 20 + 2000 ms";
  EXPECT_EQ(LAUNCHER_ACTION_BOOT, action);
  EXPECT_EQ(1, lock_.attempts);
  EXPECT_THAT(log.text(), Not(HasSubstr("another version")));
}

// A failed run is logged with its line by the first tick that sees it; its
// line is the status line, and the boot waits failure_notice_ms after it
// (and, as always, until 1001 ms). So is a run that found an installed
// client withdrawn. A run that did all it had to shows no line and boots
// without waiting.
TEST_F(LauncherControl, AFailedRunShowsWhyBeforeTheBoot) {
  const std::string withdrawn = "Release c_1.098 was withdrawn by the operators: it will not start again.";
  struct Case {
    const char* name;
    update_run_result result;
    std::string notice;  // release_notice
    int run_ends_at;     // tick
    int notice_ms;
    int boot_tick;
  } cases[] = {
      {"done: no line", update_run_result::done, "", 1, 2000, 51},
      {"server unreachable, at once", update_run_result::server_unreachable, "", 1, 2000, 101},
      {"disk full after 4 s", update_run_result::disk_full, "", 200, 2000, 300},
      {"download failed, short notice", update_run_result::download_failed, "", 1, 100, 51},
      {"folder unwritable after 4 s, short notice", update_run_result::folder_unwritable, "", 200, 100, 205},
      {"done, a client withdrawn", update_run_result::done, withdrawn, 1, 2000, 101},
      {"download failed, a client withdrawn", update_run_result::download_failed, withdrawn, 1, 2000, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseLog log(3);
    launcher_control control;
    control.failure_notice_ms = c.notice_ms;
    global_lock_fd = 7;
    downloader_finished = 0;
    last_run_result = c.result;
    release_notice.clear();
    release_notice.append(c.notice.c_str());
    int boot_tick = 0;
    int shown_tick = 0;
    for (int i = 1; i <= 1000 && boot_tick == 0; ++i) {
      if (i == c.run_ends_at) downloader_finished = 1;
      const launcher_action action = control.tick(20);
      if (action == LAUNCHER_ACTION_BOOT) boot_tick = i;
      if (action == LAUNCHER_ACTION_SHOW_STATUS) shown_tick = i;
    }
    EXPECT_EQ(c.boot_tick, boot_tick);
    // A failure's sentence comes before a withdrawal's notice.
    const std::string line = c.result == update_run_result::done ? c.notice : update_run_result_sentence(c.result);
    EXPECT_EQ(line, control.status_line());
    if (line.empty()) {
      EXPECT_EQ(0, shown_tick);
      EXPECT_EQ("", log.text());
    } else {
      EXPECT_EQ(c.run_ends_at, shown_tick);
      EXPECT_EQ(line + "\n", log.text());
    }
    release_notice.clear();
  }
}

// S boots at once, on the options screen of a launcher that holds or held
// the lock (a run going or over) or skipped the update; never while it
// waits for another launcher's lock, never on the normal screen.
TEST_F(LauncherControl, TheSkipKeyBootsFromTheOptionsScreenWhileARunGoesOn) {
  struct Case {
    const char* name;
    int lock_fd;
    bool unusable;
    int keyboard_mode;
    launcher_action action;
  } cases[] = {
      {"run going, options open", 7, false, 1, LAUNCHER_ACTION_BOOT},
      {"run going, options closed", 7, false, 0, LAUNCHER_ACTION_NOTHING},
      {"waiting for another launcher", -1, false, 1, LAUNCHER_ACTION_NOTHING},
      {"update skipped, options open", -1, true, 1, LAUNCHER_ACTION_BOOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseLog log(3);
    ControlOnFakeLock fake;
    fake.lock.unusable = c.unusable;
    launcher_control& control = fake.control;
    global_lock_fd = c.lock_fd;
    downloader_finished = 0;
    if (c.lock_fd < 0) control.tick(20);
    control.keyboard_mode = c.keyboard_mode;
    EXPECT_EQ(c.action == LAUNCHER_ACTION_BOOT, control.skip_key_works() != 0);
    EXPECT_EQ(c.action, control.key_down(LAUNCHER_KEY_S));
    EXPECT_EQ(c.action == LAUNCHER_ACTION_BOOT,
              log.text().find("Update skipped by the player, booting the installed client now.\n") !=
                  std::string::npos)
        << log.text();
  }
}

// A launcher that was handed over to settles its trial once per start: by
// its run's result when a tick sees it (or when Q or S comes after the run
// ended unseen), as the world's doing for Q, S or giving up before that; a
// later run after B may still earn trust. One that was not handed over
// writes no record.
TEST_F(LauncherControl, TheStartOfABuildThatWasHandedOverToSettlesItsTrial) {
  const std::string record = config_dir_ + "/launchers/tessel_launcher_1.097/launcher_trial.txt";
  quen_test::make_dirs(config_dir_ + "/launchers/tessel_launcher_1.097");
  // Sets the end of a run with result, seen by no tick yet.
  auto run_ends = [](update_run_result result) {
    last_run_result = result;
    downloader_finished = 1;
  };
  const struct {
    const char* what;
    const char* before;
    std::function<void(launcher_control&, FakeLock&)> act;
    const char* after;
  } cases[] = {
      {"a run that verified a manifest", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         run_ends(update_run_result::done);
         c.tick(20);
       },
       "tries=1 trusted=1\n"},
      {"a refused run", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         run_ends(update_run_result::update_refused);
         c.tick(20);
       },
       "tries=0 trusted=0\n"},
      {"superseded keys: its own failure", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         run_ends(update_run_result::keys_superseded);
         c.tick(20);
       },
       "tries=1 trusted=0\n"},
      {"Q during the run", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) { EXPECT_EQ(LAUNCHER_ACTION_QUIT, c.key_down(LAUNCHER_KEY_Q)); },
       "tries=0 trusted=0\n"},
      {"S during the run", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         c.keyboard_mode = 1;
         EXPECT_EQ(LAUNCHER_ACTION_BOOT, c.key_down(LAUNCHER_KEY_S));
       },
       "tries=0 trusted=0\n"},
      {"Q after a superseded run no tick saw", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         run_ends(update_run_result::keys_superseded);
         EXPECT_EQ(LAUNCHER_ACTION_QUIT, c.key_down(LAUNCHER_KEY_Q));
       },
       "tries=1 trusted=0\n"},
      {"Q after a refused run: taken back once", "tries=2 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         run_ends(update_run_result::update_refused);
         c.tick(20);
         EXPECT_EQ(LAUNCHER_ACTION_QUIT, c.key_down(LAUNCHER_KEY_Q));
       },
       "tries=1 trusted=0\n"},
      {"another launcher's lock", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock&) {
         global_lock_fd = -1;
         c.elapsed_ms = 5000;
         EXPECT_EQ(LAUNCHER_ACTION_GIVE_UP, c.tick(20));
       },
       "tries=0 trusted=0\n"},
      {"a refused run, then one after B that verifies", "tries=1 trusted=0\n",
       [&](launcher_control& c, FakeLock& lock) {
         run_ends(update_run_result::update_refused);
         c.tick(20);
         lock.free_from = 1;
         EXPECT_EQ(LAUNCHER_ACTION_START_RUN, c.key_down(LAUNCHER_KEY_B));
         run_ends(update_run_result::done);
         c.tick(20);
       },
       "tries=0 trusted=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(quen_test::write_file(record, c.before));
    global_lock_fd = 7;
    downloader_finished = 0;
    ControlOnFakeLock fake;
    fake.control.trial_build = "tessel_launcher_1.097";
    fake.control.trial_config_dir = config_dir_;
    c.act(fake.control, fake.lock);
    EXPECT_EQ(c.after, quen_test::read_file(record));
  }
  ASSERT_TRUE(quen_test::write_file(record, "tries=1 trusted=0\n"));
  global_lock_fd = 7;
  run_ends(update_run_result::update_refused);
  launcher_control plain;
  plain.tick(20);
  EXPECT_EQ(LAUNCHER_ACTION_QUIT, plain.key_down(LAUNCHER_KEY_Q));
  EXPECT_EQ("tries=1 trusted=0\n", quen_test::read_file(record));
}

}  // namespace
