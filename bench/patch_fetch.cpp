// Fetching a patch and applying it, next to curl fetching the whole file.
//
//   patch_fetch HOST PORT OLD_FILE NEW_PATH NEW_SIZE NEW_SHA256 PATCH_PATH PATCH_SIZE OUTPUT [RUNS]
//
// Our run downloads http://HOST:PORT/PATCH_PATH with quen_http_downloader
// straight into a patch_applier that has OLD_FILE as its old file and
// writes the result through a quen_download_sink beside OUTPUT, and
// succeeds only when the result has NEW_SIZE bytes of digest NEW_SHA256:
// what the update run does with a patch. curl's run fetches the whole new
// file, http://HOST:PORT/NEW_PATH, into OUTPUT. RUNS runs each (default 5),
// alternating, each in a child process of its own. Prints the bytes of the
// patch against the whole file, and the median times with their ratio.
// scripts/bench publishes the files and serves them at a limited rate.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/bench_runs.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_updater/patch_apply.h"
#include "quen_updater/quen_download_sink.h"

namespace {

struct Inputs {
  const char* host;
  int port;
  const char* old_file;
  const char* new_path;
  long long new_size;
  const char* new_sha256;
  const char* patch_path;
  long long patch_size;
  const char* output;
};

int sink_write(void* sink, const char* bytes, int count) {
  return static_cast<quen_download_sink*>(sink)->write(bytes, count);
}

// The child of one run of ours.
[[noreturn]] void our_fetch_and_apply(const Inputs& in) {
  int old_fd = open(in.old_file, O_RDONLY | O_CLOEXEC);
  struct stat old_info;
  quen_download_sink sink;
  if (old_fd < 0 || fstat(old_fd, &old_info) != 0 || !sink.open(in.output, in.new_size)) _exit(1);
  patch_applier applier(old_fd, old_info.st_size, in.new_size, sink_write, &sink);
  quen_http_downloader downloader;
  downloader.data_callback = patch_applier::feed_callback;
  downloader.callback_owner = &applier;
  int ok = downloader.set_connection(in.host, in.port, 0) && downloader.download(in.host, in.patch_path);
  ok = ok && applier.finish() == patch_apply_result::ok && sink.finish() && sink.received == in.new_size &&
       sink.matches_sha256(in.new_sha256);
  sink.discard();
  _exit(ok ? 0 : 1);
}

[[noreturn]] void curl_fetch(const Inputs& in) {
  std::string url = std::string("http://") + in.host + ":" + std::to_string(in.port) + in.new_path;
  execlp("curl", "curl", "-s", "-f", "-o", in.output, url.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10 || argc > 11) {
    fprintf(stderr,
            "usage: %s HOST PORT OLD_FILE NEW_PATH NEW_SIZE NEW_SHA256 PATCH_PATH PATCH_SIZE OUTPUT [RUNS]\n",
            argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const Inputs in = {argv[1], atoi(argv[2]), argv[3], argv[4], atoll(argv[5]),
                     argv[6], argv[7], atoll(argv[8]), argv[9]};
  const int runs = argc == 11 ? atoi(argv[10]) : 5;
  BenchTool ours = {"patch, fetched and applied", {}};
  BenchTool curl = {"curl, whole file", {}};
  for (int i = 0; i < runs; ++i) {
    if (!bench_timed_child([&] { our_fetch_and_apply(in); }, ours)) return 1;
    if (!bench_timed_child([&] { curl_fetch(in); }, curl)) return 1;
  }
  unlink(in.output);
  double our_seconds = bench_median_seconds(ours);
  double curl_seconds = bench_median_seconds(curl);
  printf("patch_fetch: %d runs each, alternating\n", runs);
  printf("  patch %lld bytes of %lld: %.2f %% of the file (target 10 %% or less)\n", in.patch_size, in.new_size,
         100.0 * static_cast<double>(in.patch_size) / static_cast<double>(in.new_size));
  printf("  %-28s median %8.3f s   peak RSS %6.1f MiB\n", ours.name, our_seconds, bench_peak_rss_mib(ours));
  printf("  %-28s median %8.3f s   peak RSS %6.1f MiB\n", curl.name, curl_seconds, bench_peak_rss_mib(curl));
  printf("  time ours/curl %.3f (target below 1)\n", our_seconds / curl_seconds);
  return 0;
}
