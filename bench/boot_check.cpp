// The cost of the check at boot: the boot of an up-to-date client (its
// file opened, checked and hashed through the descriptor against its
// entry, then that descriptor executed) next to the plain exec of the same
// file by path; and what is left of that cost after the window's wait,
// when the client is checked during the wait.
//
//   boot_check DIRECTORY MEGABYTES [RUNS]
//   boot_check --timer DIRECTORY MEGABYTES [RUNS]
//
// Makes, in DIRECTORY, a launcher configuration directory whose only
// client is a copy of /bin/true padded with zero bytes to MEGABYTES MiB
// (the program runs all the same) and lists it with its digest. Then, RUNS
// times each (default 7), alternating, each run a child process of its own:
//
// Without --timer, each run timed from the fork to the reaping:
// launcher_boot_sequence (the client replaces the child and ends at once),
// and execv of the client's path. Prints the medians and the difference
// per 100 MB (the target is at most 60 ms), and the ratio.
//
// With --timer, each child first waits as the launcher's window does
// (1001 ms, the ticks' wait before the boot), and each run is timed from
// the end of that wait (the child notes the time) to the reaping: the boot
// with the check made during the wait (launcher_early_check, started as
// the launcher starts it, before the wait), the boot that checks at its
// own time (as without that check), and execv of the client's path with no
// check at all. Prints the medians, what each boot adds after the wait to
// the exec without a check (the target for the boot checked during the
// wait: at most 5 ms) and the ratio of that boot to the exec.
//
// The file stays in the page cache, as a client downloaded or booted
// before does. Exits non-zero when a run fails.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bench/bench_program.h"
#include "bench/bench_runs.h"
#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_early_check.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"

namespace {

const char kClientName[] = "tessel_client_1.096";

// The window's wait before the boot, in microseconds (launcher_control.h:
// the boot comes with the tick that reaches 1001 ms).
const useconds_t kTimerWaitUs = 1001000;

// Writes the padded client and the local manifest listing it; false on
// failure (reported).
bool make_client(const std::string& directory, long long bytes) {
  const std::string executables = directory + "/executables";
  mkdir(executables.c_str(), 0700);
  return bench_place_true(executables + "/" + kClientName, bytes, kClientName, executables + "/update_manifest.lst");
}

// The boot of launcher_boot.h as the window runs it, holding install_mutex,
// with early (may be null).
void boot(launcher_early_check* early) {
  quen_mutex_lock no_install(install_mutex);
  launcher_boot_sequence(launcher_exec_image, nullptr, early);
}

// Forks a child that runs before() (it starts what runs during the wait),
// waits as the window does, writes the time of the wait's end to a pipe
// and runs after(), which must end it by exec. Times the run from the end
// of the wait to the reaping. Returns true, with the run appended to tool,
// when the child exited with status 0.
bool timed_from_timer_end(const std::function<void()>& before, const std::function<void()>& after, BenchTool& tool) {
  int mark[2];
  if (pipe2(mark, O_CLOEXEC) != 0) return false;
  BenchTool whole{tool.name, {}};
  double ended = 0;
  double reaped = 0;
  const bool ran = bench_timed_child(
      [&] {
        close(mark[0]);
        before();
        usleep(kTimerWaitUs);
        const double now = bench_now_seconds();
        if (write(mark[1], &now, sizeof(now)) != static_cast<ssize_t>(sizeof(now))) _exit(3);
        after();
      },
      whole, &reaped);
  close(mark[1]);
  const bool marked = read(mark[0], &ended, sizeof(ended)) == static_cast<ssize_t>(sizeof(ended));
  close(mark[0]);
  if (!ran || !marked) return false;
  tool.runs.push_back({reaped - ended, whole.runs[0].peak_rss_kib});
  return true;
}

int check_at_boot(const std::string& client, long long megabytes, int runs) {
  BenchTool ours{"boot with the check", {}};
  BenchTool plain{"exec by path, no check", {}};
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child([] { launcher_boot_sequence(); }, ours)) return 1;
    if (!bench_timed_child(
            [&] {
              char* const args[] = {const_cast<char*>(kClientName), nullptr};
              execv(client.c_str(), args);
            },
            plain)) {
      return 1;
    }
  }
  double difference = bench_median_seconds(ours) - bench_median_seconds(plain);
  printf("boot_check: a %lld MiB client, %d runs each, alternating\n", megabytes, runs);
  bench_print_median(ours);
  bench_print_median(plain);
  printf("  the check costs %.1f ms per 100 MB (target at most 60)\n",
         difference * 1000.0 * 100e6 / static_cast<double>(megabytes << 20));
  printf("  ratio ours/plain exec (time) %.2f\n", bench_median_seconds(ours) / bench_median_seconds(plain));
  return 0;
}

int check_during_the_wait(const std::string& client, long long megabytes, int runs) {
  BenchTool early{"boot, checked during the wait", {}};
  BenchTool late{"boot, checked at the boot", {}};
  BenchTool plain{"exec by path, no check", {}};
  launcher_early_check* check = nullptr;
  for (int i = 0; i < runs; ++i) {
    const bool ran =
        timed_from_timer_end(
            [&] {
              check = new launcher_early_check;
              if (!launcher_start_early_check(check)) _exit(4);
            },
            [&] { boot(check); }, early) &&
        timed_from_timer_end([] {}, [] { boot(nullptr); }, late) &&
        timed_from_timer_end([] {},
                             [&] {
                               char* const args[] = {const_cast<char*>(kClientName), nullptr};
                               execv(client.c_str(), args);
                             },
                             plain);
    if (!ran) return 1;
  }
  const double base = bench_median_seconds(plain);
  printf("boot_check: from the end of the window's wait (%.3f s) to the exec, a %lld MiB client, %d runs each, "
         "alternating\n",
         kTimerWaitUs / 1e6, megabytes, runs);
  bench_print_median(early);
  bench_print_median(late);
  bench_print_median(plain);
  printf("  checked during the wait, the boot adds %.1f ms to the exec (target at most 5); checked at the boot, "
         "%.1f ms\n",
         (bench_median_seconds(early) - base) * 1000.0, (bench_median_seconds(late) - base) * 1000.0);
  printf("  ratio ours/plain exec (time) %.2f\n", bench_median_seconds(early) / base);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool timer = argc > 1 && strcmp(argv[1], "--timer") == 0;
  if (timer) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: %s [--timer] DIRECTORY MEGABYTES [RUNS]\n", argv[0]);
    return 2;
  }
  std::string directory = argv[1];
  long long megabytes = atoll(argv[2]);
  int runs = argc > 3 ? atoi(argv[3]) : 7;
  if (megabytes < 1 || runs < 1 || !make_client(directory, megabytes << 20)) return 2;
  manifest_file_name.append((directory + "/executables/update_manifest.lst").c_str());
  executable_dest_dir.append((directory + "/executables").c_str());
  crash_detect_filename.append((directory + "/bootname.txt").c_str());
  std::string client = directory + "/executables/" + kClientName;
  quen_client_debug_log_level = 0;  // the client never clears the crash-detect file: no lines about it
  return timer ? check_during_the_wait(client, megabytes, runs) : check_at_boot(client, megabytes, runs);
}
