// Timed runs for the benchmarks: each run in a child process of its own, so
// that the peak resident memory wait4() reports is that run's alone (its
// waited-for children included), and the median and peak of a tool's runs.
//
// Header-only; for the single-threaded benchmark programs of bench/.

#ifndef BENCH_BENCH_RUNS_H
#define BENCH_BENCH_RUNS_H

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

struct BenchRun {
  double seconds;
  long peak_rss_kib;
};

struct BenchTool {
  const char* name;
  std::vector<BenchRun> runs;
};

inline double bench_now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Forks and runs child in the child process, which must end it (_exit or
// exec). Times the run from the fork to the reaping (whose time, when
// reaped_at is set, is stored there, on the clock of bench_now_seconds).
// Returns true, with the run appended to tool, when the child exited with
// status 0; otherwise reports the status on standard error and returns
// false.
inline bool bench_timed_child(const std::function<void()>& child, BenchTool& tool, double* reaped_at = nullptr) {
  double start = bench_now_seconds();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    child();
    _exit(127);
  }
  int status = 0;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  const double reaped = bench_now_seconds();
  if (reaped_at != nullptr) *reaped_at = reaped;
  double seconds = reaped - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: run failed (status %d)\n", tool.name, status);
    return false;
  }
  tool.runs.push_back({seconds, usage.ru_maxrss});
  return true;
}

inline double bench_median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double bench_median_seconds(const BenchTool& tool) {
  std::vector<double> seconds;
  for (const BenchRun& r : tool.runs) seconds.push_back(r.seconds);
  return bench_median(seconds);
}

// One line: the tool's name and the median of its runs' seconds.
inline void bench_print_median(const BenchTool& tool) {
  printf("  %-34s median %8.4f s\n", tool.name, bench_median_seconds(tool));
}

inline double bench_peak_rss_mib(const BenchTool& tool) {
  long peak = 0;
  for (const BenchRun& r : tool.runs) peak = std::max(peak, r.peak_rss_kib);
  return static_cast<double>(peak) / 1024.0;
}

#endif  // BENCH_BENCH_RUNS_H
