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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quen_socket/quen_http_downloader.h"

namespace {

struct Run {
  double seconds;
  long peak_rss_kib;
};

struct Tool {
  const char* name;
  std::vector<Run> runs;
};

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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
               Tool& tool) {
  unlink(output);
  std::string url = std::string("http://") + host + ":" + std::to_string(port) + path;
  double start = now_seconds();
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (ours) our_download(host, port, path, output);
    curl_download(url, output);
  }
  int status = 0;
  rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return false;
  double seconds = now_seconds() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: download failed (status %d)\n", tool.name, status);
    return false;
  }
  long size = file_size(output);
  if (expected_size >= 0 && size != expected_size) {
    fprintf(stderr, "%s: got %ld bytes, expected %ld\n", tool.name, size, expected_size);
    return false;
  }
  tool.runs.push_back({seconds, usage.ru_maxrss});
  return true;
}

double median_mb_per_second(const Tool& tool, long bytes) {
  std::vector<double> rates;
  for (const Run& r : tool.runs) rates.push_back(static_cast<double>(bytes) / 1e6 / r.seconds);
  std::sort(rates.begin(), rates.end());
  size_t n = rates.size();
  return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
}

double peak_rss_mib(const Tool& tool) {
  long peak = 0;
  for (const Run& r : tool.runs) peak = std::max(peak, r.peak_rss_kib);
  return static_cast<double>(peak) / 1024.0;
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
  Tool warm_up = {"curl (warm-up)", {}};
  long bytes = timed_run(false, host, port, path, output, -1, warm_up) ? file_size(output) : -1;
  if (bytes <= 0) {
    fprintf(stderr, "cannot fetch %s from %s:%d\n", path, host, port);
    return 1;
  }

  Tool ours = {"quen_http_downloader", {}};
  Tool curl = {"curl", {}};
  for (int i = 0; i < runs; ++i) {
    if (!timed_run(true, host, port, path, output, bytes, ours)) return 1;
    if (!timed_run(false, host, port, path, output, bytes, curl)) return 1;
  }
  unlink(output);

  double our_rate = median_mb_per_second(ours, bytes);
  double curl_rate = median_mb_per_second(curl, bytes);
  printf("download_throughput: %ld bytes from nginx on loopback, %d runs each, alternating\n", bytes, runs);
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", ours.name, our_rate, peak_rss_mib(ours));
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", curl.name, curl_rate, peak_rss_mib(curl));
  printf("  ratio ours/curl %.2f\n", our_rate / curl_rate);
  return 0;
}
