// The cost of the hand-over at start-up: the installed launcher starting,
// finding a newer launcher build it downloaded, checking it and running it
// in its place, next to the plain exec of that build by path.
//
//   handover LAUNCHER HOME [RUNS]
//
// LAUNCHER must be built with an update key (one without never hands
// over) and with the version text of this program. Makes, below HOME, the
// configuration directory of a player whose launchers folder holds one
// trusted build newer than LAUNCHER (its own version text followed by
// ".bench"): a copy of /bin/true, listed with its
// digest in its local manifest. Then, RUNS times each (default 21),
// alternating, each run a child process of its own timed from the fork to
// the reaping: LAUNCHER with HOME set (it hands over before it needs a
// display, and the build ends at once), and execv of the build's path.
// Prints the medians, their difference (the target is at most 50 ms) and
// the ratio. To tell the hand-over from the launcher's own start (loading
// the window toolkit's libraries before main), it also times LAUNCHER -h
// as a launcher that was handed over to (the marker names it), which looks
// at no build and ends
// after its help text, and prints the hand-over's share above that. Exits
// non-zero when a run fails or a start did not hand over.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench/bench_program.h"
#include "bench/bench_runs.h"
#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_handover.h"
#include "launcher_core/launcher_trial_record.h"
#include "launcher_core/launcher_version.h"
#include "quen_manifest/update_protocol.h"

namespace {

// Writes the build name (a copy of /bin/true) into its folder below
// config_dir with its local manifest and a trusted record; false on
// failure (reported).
bool make_build(const std::string& config_dir, const std::string& name) {
  const std::string folder = launcher_build_folder(config_dir.c_str(), name);
  if (system(("mkdir -p -m 0700 '" + folder + "'").c_str()) != 0 ||
      !bench_place_true(launcher_build_file(config_dir.c_str(), name, name.c_str()), 0, name.c_str(),
                        launcher_build_file(config_dir.c_str(), name, update_local_manifest_name))) {
    return false;
  }
  launcher_trial_record trusted;
  trusted.trusted = true;
  const std::string record = launcher_build_file(config_dir.c_str(), name, launcher_trial_record_name);
  return launcher_trial_record_write(record.c_str(), trusted) == 1;
}

// Replaces the process with the launcher, told it was handed over to,
// printing its help text to /dev/null.
void exec_launcher_help(const std::string& launcher) {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0) return;
  setenv(launcher_handover_marker, launcher_own_name().c_str(), 1);
  char* const args[] = {const_cast<char*>("tessel_launcher"), const_cast<char*>("-h"), nullptr};
  execv(launcher.c_str(), args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LAUNCHER HOME [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string launcher = argv[1];
  const std::string home = argv[2];
  const int runs = argc > 3 ? atoi(argv[3]) : 21;
  const std::string config_dir = home + "/Library/Veldmarch";
  const std::string name = launcher_own_name() + ".bench";
  if (runs < 1 || system(("mkdir -p -m 0700 '" + config_dir + "'").c_str()) != 0 || !make_build(config_dir, name)) {
    return 2;
  }
  const std::string build = launcher_build_file(config_dir.c_str(), name, name.c_str());
  setenv("HOME", home.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv(launcher_handover_marker);

  BenchTool ours{"launcher handing over to the build", {}};
  BenchTool plain{"the build run by path", {}};
  BenchTool help{"launcher -h, handed over to", {}};
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child(
            [&] {
              char* const args[] = {const_cast<char*>("tessel_launcher"), nullptr};
              execv(launcher.c_str(), args);
            },
            ours) ||
        !bench_timed_child(
            [&] {
              char* const args[] = {const_cast<char*>(build.c_str()), nullptr};
              execv(build.c_str(), args);
            },
            plain) ||
        !bench_timed_child([&] { exec_launcher_help(launcher); }, help)) {
      return 1;
    }
  }
  // Every start recorded its try: none ran the launcher itself.
  launcher_trial_record record;
  const std::string record_path = launcher_build_file(config_dir.c_str(), name, launcher_trial_record_name);
  if (launcher_trial_record_read(record_path.c_str(), &record) != launcher_trial_read_result::ok ||
      record.tries != std::min(runs, kLauncherTrialMostTries)) {
    fprintf(stderr, "handover: %d of %d starts handed over\n", record.tries, runs);
    return 1;
  }
  const double difference = bench_median_seconds(ours) - bench_median_seconds(plain);
  printf("handover: a trusted build (a copy of /bin/true), %d runs each, alternating\n", runs);
  bench_print_median(ours);
  bench_print_median(plain);
  bench_print_median(help);
  printf("  the hand-over costs %.1f ms (target at most 50)\n", difference * 1000.0);
  printf("  of which above the launcher's own start to its command line %.1f ms\n",
         (bench_median_seconds(ours) - bench_median_seconds(help)) * 1000.0);
  printf("  ratio ours/plain exec (time) %.2f\n", bench_median_seconds(ours) / bench_median_seconds(plain));
  return 0;
}
