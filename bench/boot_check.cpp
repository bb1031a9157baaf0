// The cost of the check at boot: the boot of an up-to-date client (its
// file opened, checked and hashed through the descriptor against its
// entry, then that descriptor executed) next to the plain exec of the same
// file by path.
//
//   boot_check DIRECTORY MEGABYTES [RUNS]
//
// Makes, in DIRECTORY, a launcher configuration directory whose only
// client is a copy of /bin/true padded with zero bytes to MEGABYTES MiB
// (the program runs all the same) and lists it with its digest. Then, RUNS
// times each (default 7), alternating, each run a child process of its own
// timed from the fork to the reaping: launcher_boot_sequence (the client
// replaces the child and ends at once), and execv of the client's path.
// The file stays in the page cache, as a client downloaded or booted
// before does. Prints the medians and the difference per 100 MB (the
// target is at most 60 ms), and the ratio. Exits non-zero when a run fails.

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/bench_program.h"
#include "bench/bench_runs.h"
#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"

namespace {

const char kClientName[] = "tessel_client_1.096";

// Writes the padded client and the local manifest listing it; false on
// failure (reported).
bool make_client(const std::string& directory, long long bytes) {
  const std::string executables = directory + "/executables";
  mkdir(executables.c_str(), 0700);
  return bench_place_true(executables + "/" + kClientName, bytes, kClientName, executables + "/update_manifest.lst");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIRECTORY MEGABYTES [RUNS]\n", argv[0]);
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
