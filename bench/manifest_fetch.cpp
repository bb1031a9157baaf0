// Remote manifest fetch (download, inflate, line split and parse) next to
// "curl -s URL | gzip -dc > /dev/null".
//
//   manifest_fetch HOST PORT ENTRIES_PATH ENTRY_COUNT COMMENTS_PATH [RUNS]
//
// ENTRIES_PATH is a gzip manifest of ENTRY_COUNT entry lines; COMMENTS_PATH
// one of comment lines only. Runs http_fetch_remote_manifest_data::fetch
// on the entries and the curl pipeline RUNS times each (default 5),
// alternating, each run in a child process of its own, and then the fetch
// of the comments RUNS times. Prints the medians, the ratio ours/curl and
// the peak resident sizes: with entries the list the fetch returns is in
// memory; with comments only the fetch's own working memory is, which must
// not grow with the manifest. Then the bytes per entry, from those sizes
// and from the list's own count of its blocks. The fetch's caps are raised
// to the manifest's size. Exits non-zero when a run fails or reads
// another number of entries. scripts/bench starts the server.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench/bench_runs.h"
#include "quen_updater/http_fetch_remote_manifest.h"

namespace {

// The child of one run of ours: the fetch and nothing else (the list is
// left to the end of the process, as curl leaves its memory).
// The fetch with its caps raised to the benchmark's manifest.
http_fetch_remote_manifest_data* new_fetch(int entries) {
  http_fetch_remote_manifest_data* fetch = new http_fetch_remote_manifest_data();
  fetch->max_entries = entries;
  fetch->max_inflated_bytes = 1LL << 40;
  return fetch;
}

[[noreturn]] void our_fetch(const char* host, int port, const char* path, int expected) {
  http_fetch_remote_manifest_data* fetch = new_fetch(expected);
  int count = fetch->fetch(host, port, 0, path);
  if (count != expected) fprintf(stderr, "fetch of %s gave %d, expected %d\n", path, count, expected);
  _exit(count == expected ? 0 : 1);
}

[[noreturn]] void curl_pipeline(const std::string& url) {
  std::string command = "curl -sf '" + url + "' | gzip -dc > /dev/null";
  execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

void print_tool(const BenchTool& tool) {
  printf("  %-34s median %7.3f s   peak RSS %7.1f MiB\n", tool.name, bench_median_seconds(tool),
         bench_peak_rss_mib(tool));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    fprintf(stderr, "usage: %s HOST PORT ENTRIES_PATH ENTRY_COUNT COMMENTS_PATH [RUNS]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const char* host = argv[1];
  int port = atoi(argv[2]);
  const char* entries_path = argv[3];
  int entry_count = atoi(argv[4]);
  const char* comments_path = argv[5];
  int runs = argc == 7 ? atoi(argv[6]) : 5;
  std::string url = std::string("http://") + host + ":" + std::to_string(port) + entries_path;

  // A first pipeline, not counted, warms the server's page cache.
  BenchTool warm_up = {"curl (warm-up)", {}};
  if (!bench_timed_child([&] { curl_pipeline(url); }, warm_up)) return 1;

  BenchTool ours = {"http_fetch_remote_manifest_data", {}};
  BenchTool curl = {"curl -s | gzip -dc", {}};
  BenchTool comments = {"ours, comment lines only", {}};
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child([&] { our_fetch(host, port, entries_path, entry_count); }, ours)) return 1;
    if (!bench_timed_child([&] { curl_pipeline(url); }, curl)) return 1;
  }
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child([&] { our_fetch(host, port, comments_path, 0); }, comments)) return 1;
  }

  printf("manifest_fetch: %d-entry gzip manifest from nginx on loopback, %d runs each, alternating\n",
         entry_count, runs);
  print_tool(ours);
  print_tool(curl);
  printf("  ratio ours/curl (time) %.2f\n", bench_median_seconds(ours) / bench_median_seconds(curl));
  print_tool(comments);
  double list_bytes = (bench_peak_rss_mib(ours) - bench_peak_rss_mib(comments)) * 1024 * 1024;
  printf("  entry list: about %.0f bytes per entry (peak resident sizes)\n", list_bytes / entry_count);
  http_fetch_remote_manifest_data* fetch = new_fetch(entry_count);
  if (fetch->fetch(host, port, 0, entries_path) != entry_count) return 1;
  printf("  entry list: %.1f bytes per entry (its blocks)\n",
         static_cast<double>(fetch->verified_entries()->footprint()) / entry_count);
  delete fetch;
  return 0;
}
