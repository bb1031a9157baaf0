// Connecting through a name whose first address never answers (a black
// hole), next to connecting to the address that serves; ours and curl's.
//
//   connect_black_hole NAME BLACK_HOLE_IP SERVING_IP PORT PATH [RUNS]
//
// NAME must resolve to BLACK_HOLE_IP first and to SERVING_IP next (the
// system's resolver; scripts/bench runs this program in a mount namespace
// of its own with a hosts file that says so), and a server must serve PATH
// (a small file) on SERVING_IP:PORT. The program makes BLACK_HOLE_IP:PORT
// drop every connect itself (tests/support/dropping_port.h), so the first
// attempt through NAME gets no answer at all. It fetches PATH RUNS times
// (default 7) four ways, alternating, every run in a child process of its
// own timed from the fork to the reaping: ours (quen_http_downloader) from
// SERVING_IP and through NAME, curl from SERVING_IP and through NAME.
// Prints the medians, what the black hole costs each tool (through NAME
// less from SERVING_IP; ours aims at 300 ms at most: the 250 ms before the
// next address is tried, and the connect) and the ratio ours/curl through
// NAME. Exits non-zero when a run fails.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench/bench_runs.h"
#include "quen_core/quen_notify.h"
#include "quen_socket/quen_http_downloader.h"
#include "tests/support/dropping_port.h"

namespace {

int discard(void*, const char*, int) { return 1; }

// The child of one run of ours: the fetch and nothing else.
[[noreturn]] void our_fetch(const char* host, int port, const char* path) {
  // The lines naming the address left are the log's, not the bench's.
  disable_library_code_notify();
  quen_http_downloader downloader;
  downloader.data_callback = discard;
  const int ok = downloader.set_connection(host, port, 0) && downloader.download(host, path);
  _exit(ok ? 0 : 1);
}

[[noreturn]] void curl_fetch(const char* host, int port, const char* path) {
  const std::string url = std::string("http://") + host + ":" + std::to_string(port) + path;
  execlp("curl", "curl", "-sf", "-o", "/dev/null", url.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

void print_median(const BenchTool& tool) {
  printf("  %-36s median %7.1f ms\n", tool.name, bench_median_seconds(tool) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    fprintf(stderr, "usage: %s NAME BLACK_HOLE_IP SERVING_IP PORT PATH [RUNS]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const char* name = argv[1];
  const char* serving = argv[3];
  const int port = atoi(argv[4]);
  const char* path = argv[5];
  const int runs = argc == 7 ? atoi(argv[6]) : 7;
  quen_test::DroppingPort black_hole(argv[2], port);
  if (black_hole.port() != port) {
    fprintf(stderr, "cannot make %s port %d drop its connects\n", argv[2], port);
    return 1;
  }

  BenchTool ours_direct = {"ours, from the serving address", {}};
  BenchTool ours_name = {"ours, through the name", {}};
  BenchTool curl_direct = {"curl, from the serving address", {}};
  BenchTool curl_name = {"curl, through the name", {}};
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child([&] { our_fetch(serving, port, path); }, ours_direct)) return 1;
    if (!bench_timed_child([&] { our_fetch(name, port, path); }, ours_name)) return 1;
    if (!bench_timed_child([&] { curl_fetch(serving, port, path); }, curl_direct)) return 1;
    if (!bench_timed_child([&] { curl_fetch(name, port, path); }, curl_name)) return 1;
  }

  const double ours_cost = (bench_median_seconds(ours_name) - bench_median_seconds(ours_direct)) * 1000;
  const double curl_cost = (bench_median_seconds(curl_name) - bench_median_seconds(curl_direct)) * 1000;
  printf("connect_black_hole: %s (first %s, a black hole; then %s) port %d, %d runs each, alternating\n", name,
         argv[2], serving, port, runs);
  print_median(ours_direct);
  print_median(ours_name);
  print_median(curl_direct);
  print_median(curl_name);
  printf("  the black hole costs ours %.1f ms (target at most 300), curl %.1f ms\n", ours_cost, curl_cost);
  printf("  ratio ours/curl (through the name) %.2f\n",
         bench_median_seconds(ours_name) / bench_median_seconds(curl_name));
  return 0;
}
