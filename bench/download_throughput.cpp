// Download throughput of quen_http_downloader (file mode) next to curl's.
//
//   download_throughput [--resume | --tls CA_FILE] HOST PORT PATH OUTPUT_FILE [RUNS]
//
// Fetches http://HOST:PORT/PATH into OUTPUT_FILE RUNS times (default 5)
// with each tool, alternating, every run in a child process of its own, so
// that the peak resident memory reported by wait4() is that run's alone.
// Prints the median throughput of each tool, the ratio ours/curl and the
// largest peak resident size of each, next to that of a child that does
// nothing (the program at rest: its libraries and what the parent holds). Exits non-zero when a run fails or
// delivers the wrong number of bytes. scripts/bench starts the server.
//
// With --resume each of our runs is an interrupted download and its
// resumption: a first GET stopped after a random number of bytes (between
// a tenth and nine tenths of the file), then a ranged GET of the rest
// (Range, If-Range with the first response's validator) appended to the
// file; the time of both is set against one uninterrupted download by
// curl, and the ratio of the median times, ours/curl, is printed.
//
// With --tls both fetch https://localhost:PORT/PATH from the address HOST,
// trusting only the authority of CA_FILE (the server's certificate names
// localhost); the ratio of the median times, ours/curl, is printed.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "quen_core/quen_notify.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_ssl.h"

namespace {

long file_size(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The name a TLS server's certificate is made for.
const char kTlsName[] = "localhost";

// The child of one run of ours: the download and nothing else; over TLS
// (the context made before the fork) when tls.
[[noreturn]] void our_download(const char* host, int port, const char* path, const char* output, bool tls) {
  quen_http_downloader downloader;
  int ok = downloader.set_connection(host, port, tls) && downloader.download(tls ? kTlsName : host, path, output);
  _exit(ok ? 0 : 1);
}

// The first part of a resumed download: bytes go to fd until cut of them
// are written; the response's validator is kept for the rest.
struct FirstPart {
  int fd;
  long cut;
  long written;
  char validator[quen_http_most_validator_chars + 1];
};

int keep_validator(void* owner, int, int, const char* validator) {
  FirstPart* part = static_cast<FirstPart*>(owner);
  snprintf(part->validator, sizeof part->validator, "%s", validator);
  return 1;
}

int write_until_cut(void* owner, const char* bytes, int count) {
  FirstPart* part = static_cast<FirstPart*>(owner);
  long wanted = std::min<long>(count, part->cut - part->written);
  while (wanted > 0) {
    ssize_t n = write(part->fd, bytes, static_cast<size_t>(wanted));
    if (n <= 0) return 0;
    bytes += n;
    wanted -= n;
    part->written += n;
  }
  return part->written < part->cut;
}

// The child of one resumed run of ours: the download stopped after cut
// bytes, then the rest.
[[noreturn]] void our_resumed_download(const char* host, int port, const char* path, const char* output, long cut) {
  FirstPart part = {open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), cut, 0, ""};
  if (part.fd < 0) _exit(1);
  quen_http_downloader first;
  first.data_callback = write_until_cut;
  first.start_callback = keep_validator;
  first.callback_owner = &part;
  // Fails by design: the callback stops the body at the cut (the report
  // of that is not wanted).
  disable_library_code_notify();
  if (first.set_connection(host, port, 0)) first.download(host, path);
  enable_library_code_notify();
  if (close(part.fd) != 0 || part.written != cut) _exit(1);
  quen_http_downloader rest;
  rest.range = {static_cast<int>(cut), part.validator, -1};
  int ok = rest.set_connection(host, port, 0) && rest.download(host, path, output);
  _exit(ok ? 0 : 1);
}

// curl over TLS when ca_file is not null, trusting only that authority.
[[noreturn]] void curl_download(const char* host, int port, const char* path, const char* output,
                                const char* ca_file) {
  if (!ca_file) {
    const std::string url = std::string("http://") + host + ":" + std::to_string(port) + path;
    execlp("curl", "curl", "-s", "-o", output, url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string name = std::string(kTlsName) + ":" + std::to_string(port);
  const std::string url = "https://" + name + path;
  const std::string resolve = name + ":" + host;
  execlp("curl", "curl", "-s", "--cacert", ca_file, "--resolve", resolve.c_str(), "-o", output, url.c_str(),
         static_cast<char*>(nullptr));
  _exit(127);
}

// Runs one download in a child (ours resumed after cut bytes when cut is
// above 0; over TLS when ca_file is not null); false when it failed or the
// file does not have expected_size bytes (not checked when negative).
bool timed_run(bool ours, const char* host, int port, const char* path, const char* output, long expected_size,
               BenchTool& tool, long cut, const char* ca_file) {
  unlink(output);
  bool done = bench_timed_child(
      [&] {
        if (ours && cut > 0) our_resumed_download(host, port, path, output, cut);
        if (ours) our_download(host, port, path, output, ca_file != nullptr);
        curl_download(host, port, path, output, ca_file);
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
  const bool resume = argc > 1 && strcmp(argv[1], "--resume") == 0;
  const char* ca_file = argc > 2 && strcmp(argv[1], "--tls") == 0 ? argv[2] : nullptr;
  const int options = resume ? 1 : ca_file ? 2 : 0;
  argc -= options;
  argv += options;
  if (argc < 5 || argc > 6) {
    fprintf(stderr, "usage: %s [--resume | --tls CA_FILE] HOST PORT PATH OUTPUT_FILE [RUNS]\n", argv[0]);
    return 2;
  }
  if (ca_file) {
    quen_ssl_set_rsa_chain_file(ca_file);
    if (!quen_ssl_startup()) return 1;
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
  long bytes = timed_run(false, host, port, path, output, -1, warm_up, 0, ca_file) ? file_size(output) : -1;
  if (bytes <= 0) {
    fprintf(stderr, "cannot fetch %s from %s:%d\n", path, host, port);
    return 1;
  }

  BenchTool ours = {resume ? "ours, cut and resumed" : "quen_http_downloader", {}};
  BenchTool curl = {"curl", {}};
  std::mt19937_64 random(static_cast<unsigned long>(bench_now_seconds() * 1e6));
  std::string cuts;
  for (int i = 0; i < runs; ++i) {
    long cut = resume ? bytes / 10 + static_cast<long>(random() % static_cast<unsigned long>(bytes * 8 / 10)) : 0;
    if (resume) cuts += (cuts.empty() ? "" : ", ") + std::to_string(cut);
    if (!timed_run(true, host, port, path, output, bytes, ours, cut, ca_file)) return 1;
    if (!timed_run(false, host, port, path, output, bytes, curl, 0, ca_file)) return 1;
  }
  unlink(output);
  if (resume) {
    double our_seconds = bench_median_seconds(ours);
    double curl_seconds = bench_median_seconds(curl);
    printf("download_resume: %ld bytes from nginx on loopback, %d runs each, alternating; cut at %s\n", bytes, runs,
           cuts.c_str());
    printf("  %-22s median %8.3f s   peak RSS %6.1f MiB\n", ours.name, our_seconds, bench_peak_rss_mib(ours));
    printf("  %-22s median %8.3f s   peak RSS %6.1f MiB\n", "curl, uninterrupted", curl_seconds,
           bench_peak_rss_mib(curl));
    printf("  time ours/curl %.2f (target 1.10 or less)\n", our_seconds / curl_seconds);
    return 0;
  }

  double our_rate = median_mb_per_second(ours, bytes);
  double curl_rate = median_mb_per_second(curl, bytes);
  printf("%s: %ld bytes from nginx on loopback, %d runs each, alternating\n",
         ca_file ? "download_https" : "download_throughput", bytes, runs);
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", ours.name, our_rate, bench_peak_rss_mib(ours));
  printf("  %-22s median %8.1f MB/s   peak RSS %6.1f MiB\n", curl.name, curl_rate, bench_peak_rss_mib(curl));
  BenchTool rest = {"at rest", {}};
  if (bench_timed_child([] { _exit(0); }, rest)) {
    printf("  our program at rest (no download)     peak RSS %6.1f MiB\n", bench_peak_rss_mib(rest));
  }
  printf("  ratio ours/curl %.2f (time ours/curl %.2f)%s\n", our_rate / curl_rate,
         bench_median_seconds(ours) / bench_median_seconds(curl),
         ca_file ? "; target: time 1.00 or less, our peak RSS under 4 MiB" : "");
  return 0;
}
