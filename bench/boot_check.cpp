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

#include "bench/bench_runs.h"
#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_trust/file_sha256.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const char kClientName[] = "tessel_client_1.096";

// Writes the padded client and the local manifest listing it; false on
// failure (reported).
bool make_client(const std::string& directory, long long bytes) {
  std::string executables = directory + "/executables";
  mkdir(executables.c_str(), 0700);
  std::string client = executables + "/" + kClientName;
  std::string command = "cp /bin/true '" + client + "' && truncate -s " + std::to_string(bytes) + " '" + client +
                        "' && chmod 0700 '" + client + "'";
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "boot_check: cannot make %s\n", client.c_str());
    return false;
  }
  FILE* file = fopen(client.c_str(), "rb");
  unsigned char digest[file_sha256_bytes];
  bool hashed = file != nullptr && file_sha256_of_descriptor(fileno(file), digest) == file_sha256_result::ok;
  if (file != nullptr) fclose(file);
  if (!hashed) return false;
  Buffer hex;
  manifest_append_hex(&hex, digest, file_sha256_bytes);
  mzu_file_manifest manifest;
  mzu_file_manifest_entry entry;
  entry.name = quen_string_dup(kClientName);
  entry.update_hash(hex.text);
  entry.size = static_cast<int>(bytes);
  manifest.update_entry(&entry);
  return manifest.save_file((executables + "/update_manifest.lst").c_str()) == 1;
}

void print_tool(const BenchTool& tool) { printf("  %-34s median %8.4f s\n", tool.name, bench_median_seconds(tool)); }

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
  print_tool(ours);
  print_tool(plain);
  printf("  the check costs %.1f ms per 100 MB (target at most 60)\n",
         difference * 1000.0 * 100e6 / static_cast<double>(megabytes << 20));
  printf("  ratio ours/plain exec (time) %.2f\n", bench_median_seconds(ours) / bench_median_seconds(plain));
  return 0;
}
