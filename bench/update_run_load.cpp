// Many players come back at once after an outage: RUNS update runs start
// together in this process (no windows) against a small HTTP front written
// for the benchmark, on a loopback port, that answers every request with
// "503" and "Retry-After: 2" for its first OUTAGE_MS milliseconds and then
// serves a manifest of one small client and the client itself.
//
//   update_run_load WORK_DIR [RUNS [OUTAGE_MS]]     (defaults 1000, 3000)
//
// Each run is the launcher's own update_run with a file updater of its
// own, installing into WORK_DIR/run_N, on a thread of its own with a small
// stack (1 MiB, mostly untouched): the runs wait in the pauses the product takes, not in
// the benchmark's scheduling. The front notes when each request came.
// Printed: the peak of requests the front saw in one second and in one
// 100 ms window after the outage, the most runs that asked in one 100 ms
// window after it (a run asks with its manifest request; the client's
// follows at once) as a share of the runs, with the target of at most
// 10 %, the spread of the retries (the times
// of the requests after the first wave: earliest, quartiles, latest), and
// how long until every run had finished, with how many installed the
// client. Exits non-zero when a run failed or the target was missed.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "bench/bench_runs.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_system.h"
#include "quen_manifest/update_protocol.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_updater/update_run.h"

namespace {

const char kClientName[] = "tessel_client_1.096";
const size_t kClientSize = 4096;
const size_t kRunStack = 1 << 20;
// The first wave ends within this long of the start; later requests are
// retries.
const double kFirstWaveSeconds = 1.0;

double since(double start) { return bench_now_seconds() - start; }

std::string gzip_of(const std::string& text) {
  z_stream z = {};
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : "";
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string answer(const char* status, const std::string& extra, const std::string& body) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}

// The front: one epoll thread; each connection sends one request and gets
// one answer, then is closed.
class Front {
 public:
  Front(double start, double outage_seconds) : start_(start), outage_seconds_(outage_seconds) {
    client_ = std::string(kClientSize, 'c');
    client_.replace(0, 10, "#!/bin/sh\n");
    char line[512];
    snprintf(line, sizeof line, UPDATE_MANIFEST_LINE_FORMAT, sha256_hex(client_).c_str(),
             static_cast<int>(client_.size()), kClientName);
    manifest_ = gzip_of(line);
  }

  // Listens on a free loopback port: true, with port() set.
  bool listen_loopback() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4096) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    return !manifest_.empty();
  }

  int port() const { return port_; }

  void serve(const std::atomic<bool>& stop) {
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    epoll_ctl(poller, EPOLL_CTL_ADD, listener_, &event);
    epoll_event ready[256];
    while (!stop.load()) {
      const int count = epoll_wait(poller, ready, 256, 100);
      for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == listener_) {
          accept_all(poller);
        } else {
          read_request(poller, fd);
        }
      }
    }
    for (auto& pending : heads_) close(pending.first);
    close(poller);
    close(listener_);
  }

  // When each request came, in seconds from the start, whether it asked
  // for the manifest (a run's first request of an attempt: one per run
  // asking) and whether it was answered 503.
  struct request {
    double at;
    bool manifest;
    bool refused;
  };
  const std::vector<request>& requests() const { return requests_; }

 private:
  void accept_all(int poller) {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      epoll_event event = {};
      event.events = EPOLLIN;
      event.data.fd = fd;
      epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
      heads_[fd].clear();
    }
  }

  void read_request(int poller, int fd) {
    char bytes[4096];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    std::string& head = heads_[fd];
    if (got > 0) head.append(bytes, static_cast<size_t>(got));
    if (got > 0 && head.find("\r\n\r\n") == std::string::npos) return;
    if (got > 0) respond(fd, head);
    epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
    heads_.erase(fd);
    close(fd);
  }

  void respond(int fd, const std::string& head) {
    const double at = since(start_);
    const bool refused = at < outage_seconds_;
    const bool manifest =
        head.find(std::string(update_root_path) + "/" + update_manifest_name + " ") != std::string::npos;
    requests_.push_back({at, manifest, refused});
    std::string reply;
    if (refused) {
      reply = answer("503 Service Unavailable", "Retry-After: 2\r\n", "");
    } else if (manifest) {
      reply = answer("200 OK", "ETag: \"m1\"\r\n", manifest_);
    } else if (head.find(std::string(update_root_path) + "/" + kClientName + " ") != std::string::npos) {
      reply = answer("200 OK", "ETag: \"c1\"\r\n", client_);
    } else {
      reply = answer("404 Not Found", "", "");
    }
    // Small answers: the socket's buffer takes them whole; a client that
    // left is its own loss.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t put = write(fd, reply.data() + sent, reply.size() - sent);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
  }

  double start_;
  double outage_seconds_;
  std::string client_;
  std::string manifest_;
  int listener_ = -1;
  int port_ = 0;
  std::map<int, std::string> heads_;
  std::vector<request> requests_;
};

// Opens once for every run at once.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    opened_.wait(hold, [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

struct Run {
  std::string directory;
  int port = 0;
  Gate* go = nullptr;
  update_run_result result = update_run_result::done;
  double ended = 0;
  double start = 0;
  bool installed = false;
};

void* one_run(void* argument) {
  Run* run = static_cast<Run*>(argument);
  run->go->wait();
  const std::string destination = run->directory + "/executables";
  const std::string temporary = destination + "/" + update_download_temporary_name;
  const std::string local_manifest = destination + "/" + update_local_manifest_name;
  const std::string partial = destination + "/" + update_partial_download_name;
  update_run_settings settings;
  settings.manifest_name = update_manifest_name;
  settings.paths.destination = destination.c_str();
  settings.paths.temporary_file = temporary.c_str();
  settings.paths.local_manifest = local_manifest.c_str();
  settings.paths.partial_file = partial.c_str();
  update_trust_settings trust;  // no keys: the manifest is not signed here
  quen_file_updater installer;
  update_run update(installer, settings, trust, quen_system_env(), nullptr);
  quen_http_endpoint server;
  server.resolve("127.0.0.1", run->port, update_root_path);
  run->result = update.run(server);
  run->installed = installer.files_updated == 1;
  run->ended = since(run->start);
  return nullptr;
}

// The largest number of times that fall in one window of width seconds
// starting at or after from (times sorted).
size_t peak_in_window(const std::vector<double>& times, double from, double width) {
  size_t best = 0;
  size_t first = 0;
  for (size_t last = 0; last < times.size(); ++last) {
    if (times[last] < from) {
      first = last + 1;
      continue;
    }
    while (times[last] - times[first] >= width) ++first;
    best = std::max(best, last - first + 1);
  }
  return best;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: update_run_load WORK_DIR [RUNS [OUTAGE_MS]]\n");
    return 2;
  }
  const std::string work = argv[1];
  const int runs = argc > 2 ? atoi(argv[2]) : 1000;
  const double outage = (argc > 3 ? atoi(argv[3]) : 3000) / 1000.0;
  // Two descriptors a run (its socket and the front's), and files.
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  quen_client_debug_log_level = 0;

  Gate go;
  std::atomic<bool> stop(false);
  const double start = bench_now_seconds();
  Front front(start, outage);
  if (!front.listen_loopback()) {
    fprintf(stderr, "update_run_load: the front cannot listen on loopback\n");
    return 1;
  }
  std::vector<Run> states(static_cast<size_t>(runs));
  std::vector<pthread_t> threads;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kRunStack);
  for (int i = 0; i < runs; ++i) {
    Run& run = states[static_cast<size_t>(i)];
    run.directory = work + "/run_" + std::to_string(i);
    run.port = front.port();
    run.go = &go;
    pthread_t thread;
    if (mkdir(run.directory.c_str(), 0700) != 0 || pthread_create(&thread, &attributes, one_run, &run) != 0) {
      fprintf(stderr, "update_run_load: run %d cannot be set up (%s)\n", i, strerror(errno));
      go.open();
      for (pthread_t t : threads) pthread_join(t, nullptr);
      return 1;
    }
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  std::thread server([&] { front.serve(stop); });
  // Every run starts now, and the outage with them.
  const double begun = bench_now_seconds();
  for (Run& run : states) run.start = begun;
  go.open();
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  stop = true;
  server.join();

  std::vector<double> all;
  std::vector<double> asking;  // the runs' manifest requests
  std::vector<double> retries;
  size_t refused = 0;
  for (const Front::request& r : front.requests()) {
    all.push_back(r.at - (begun - start));
    if (r.manifest) asking.push_back(all.back());
    if (r.refused) ++refused;
  }
  std::sort(all.begin(), all.end());
  std::sort(asking.begin(), asking.end());
  for (double at : all) {
    if (at >= kFirstWaveSeconds) retries.push_back(at);
  }
  double finished = 0;
  int installed = 0;
  int failed = 0;
  for (const Run& run : states) {
    finished = std::max(finished, run.ended);
    if (run.installed) ++installed;
    if (run.result != update_run_result::done) ++failed;
  }
  const size_t peak_second = peak_in_window(all, outage, 1.0);
  const size_t peak_tenth = peak_in_window(all, outage, 0.1);
  const size_t peak_asking = peak_in_window(asking, outage, 0.1);
  const size_t first_wave_tenth = peak_in_window(all, 0, 0.1);
  const double share = 100.0 * static_cast<double>(peak_asking) / runs;
  printf("update_run_load: %d update runs at once, one thread each (%zu KiB stacks), against a front that answers\n"
         "  503 with Retry-After: 2 for its first %.1f s, then serves a %zu-byte client\n",
         runs, kRunStack >> 10, outage, kClientSize);
  printf("  requests: %zu in all, %zu refused with 503; first wave: %zu in its busiest 100 ms\n", all.size(), refused,
         first_wave_tenth);
  printf("  after the outage: peak %zu requests in one second, %zu in one 100 ms (manifest and client together)\n",
         peak_second, peak_tenth);
  printf("  after the outage: at most %zu runs asked in one 100 ms (%.1f %% of the runs; target <= 10 %%; an even\n"
         "  spread over the 2 s the server asked for gives 5 %%)\n",
         peak_asking, share);
  printf("  retries (requests after the first %.1f s): %zu, at %.2f s earliest, %.2f / %.2f / %.2f s quartiles, %.2f s latest\n",
         kFirstWaveSeconds, retries.size(), quantile(retries, 0), quantile(retries, 0.25), quantile(retries, 0.5),
         quantile(retries, 0.75), quantile(retries, 1));
  printf("  every run finished after %.2f s; %d installed the client, %d ended otherwise\n", finished, installed,
         failed);
  return failed == 0 && share <= 10.0 ? 0 : 1;
}
