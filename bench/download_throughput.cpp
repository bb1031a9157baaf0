// Download throughput of quen_http_downloader (file mode) next to curl's.
//
//   download_throughput HOST PORT PATH OUTPUT_FILE [RUNS]
//
// Fetches http://HOST:PORT/PATH into OUTPUT_FILE RUNS times (default 5)
// with each tool, alternating, every run in a child process of its own, so
// that the peak resident memory reported by wait4() is that run's alone.
// Prints the median throughput of each tool, the ratio ours/curl and the
// largest peak resident size of each. Exits non-zero when a run fails or
// delivers the wrong number of bytes. scripts/bench starts the server.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "quen_socket/quen_http_downloader.h"

namespace {

long file_size(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The child of one run of ours: the download and nothing else.
[[noreturn]] void our_download(const char* host, int port, const char* path, const char* output) {
  quen_http_downloader downloader;
  int ok = downloader.set_connection(host, port, 0) && downloader.download(host, path, output);
  _exit(ok ? 0 : 1);
}

[[noreturn]] void curl_download(const std::string& url, const char* output) {
  execlp("curl", "curl", "-s", "-o", output, url.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Runs one download in a child; false when it failed or the file does not
// have expected_size bytes (not checked when negative).
bool timed_run(bool ours, const char* host, int port, const char* path, const char* output, long expected_size,
               BenchTool& tool) {
  unlink(output);
  std::string url = std::string("http://") + host + ":" + std::to_string(port) + path;
  bool done = bench_timed_child(
      [&] {
        if (ours) our_download(host, port, path, output);
        curl_download(url, output);
      },
      tool);
  if (!done) return false;
  long size = file_size(output);
  if (expected_size >= 0 && size != expected_size) {
    fprintf(stderr, "%s: got %ld bytes, expected %ld\n", tool.name, size, expected_size);
    tool.runs.pop_back();
    return false;
  }
  return true;
}

double median_mb_per_second(const BenchTool& tool, long bytes) {
  std::vector<double> rates;
  for (const BenchRun& r : tool.runs) rates.push_back(static_cast<double>(bytes) / 1e6 / r.seconds);
  return bench_median(rates);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    fprintf(stderr, "usage: %s HOST PORT PATH OUTPUT_FILE [RUNS]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const char* host = argv[1];
  int port = atoi(argv[2]);
  const char* path = argv[3];
  const char* output = argv[4];
  int runs = argc == 6 ? atoi(argv[5]) : 5;

  // A first download by curl, not counted, gives the size every run must
  // deliver and warms the page cache.
  BenchTool warm_up = {"curl (warm-up)", {}};
  long bytes = timed_run(false, host, port, path, output, -1, warm_up) ? file_size(output) : -1;
  if (bytes <= 0) {
    fprintf(stderr, "cannot fetch %s from %s:%d\n", path, host, port);
    return 1;
  }

  BenchTool ours = {"quen_http_downloader", {}};
  BenchTool curl = {"curl", {}};
  for (int i = 0; i < runs; ++i) {
    if (!timed_run(true, host, port, path, output, bytes, ours)) return 1;
    if (!timed_run(false, host, port, path, output, bytes, curl)) return 1;
  }
  unlink(output);

  double our_rate = median_mb_per_second(ours, bytes);
  double curl_rate = median_mb_per_second(curl, bytes);
  printf("download_throughput: %ld bytes from nginx on loopback, %d runs each, alternating\n", bytes, runs);
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", ours.name, our_rate, bench_peak_rss_mib(ours));
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", curl.name, curl_rate, bench_peak_rss_mib(curl));
  printf("  ratio ours/curl %.2f\n", our_rate / curl_rate);
  return 0;
}
