// The HTTP downloader against real peers on loopback: nginx serving an
// update-server tree (files, an empty file, a missing one, a 40 MB file,
// the callback mode), and a scripted server that writes exact bytes
// (chunked and close-delimited bodies, early closes and resets, silence,
// malformed responses). Connect failures use ports where nobody answers.
// A speed limit paces every read; a manifest's requests ask caches to check
// with the server.

#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_http_endpoint.h"

#include "quen_socket/quen_rate_limit.h"
#include "quen_socket/quen_ssl.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/canned_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/nginx_server.h"
#include "tests/support/paused_clock.h"
#include "tests/support/retry_pauses.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace {

using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;

// One entry per progress report, in the order the downloader makes them: (bytes received so far,
// total expected).
typedef std::vector<std::pair<int, int>> ProgressLog;

// Fits the downloader's progress callback. The owner must be the ProgressLog set as
// callback_owner, because the void pointer is cast back without a check.
void record_progress(void* owner, int received, int total) {
  static_cast<ProgressLog*>(owner)->push_back({received, total});
}

// Owner of the callback-mode tests: collects the body, refuses it once
// limit bytes have arrived (limit < 0: never).
struct Collector {
  // Every block the data callback receives, appended in order. It is compared with the served file
  // or with the expected bytes.
  std::string body;
  ProgressLog progress;
  // Compared with the body size after each append. For example, with limit 1 the first block of
  // any size reaches it, so the callback refuses at once.
  long limit = -1;
  // Counts the data callback's calls. CallbackModeFailures checks that it stays at one or less.
  int calls = 0;
};

// Appends the block, then returns nonzero while more is wanted. The return is 0 once body.size()
// reaches limit. With limit 1 that is the first call, which ends the download with
// quen_http_failure_local.
int collect_data(void* owner, const char* bytes, int count) {
  Collector* c = static_cast<Collector*>(owner);
  c->body.append(bytes, count);
  ++c->calls;
  return c->limit < 0 || static_cast<long>(c->body.size()) < c->limit;
}

// Progress callback for a Collector owner. It is used where one owner must gather both the body
// and its progress.
void collect_progress(void* owner, int received, int total) {
  static_cast<Collector*>(owner)->progress.push_back({received, total});
}

// Any stat failure counts as absent, so "no file" assertions also hold when the path cannot be
// examined.
bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Returns -1 when stat fails, which keeps a missing file apart from an empty one (size 0).
long file_size(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Deterministic for each seed, so the served tree has the same bytes on every run. Each 64-bit
// draw fills up to 8 bytes, and the last draw copies only what is left. For size 10, i=0 copies 8
// bytes and i=8 copies 2.
std::string pseudo_random_bytes(size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = generator();
    memcpy(&bytes[i], &word, std::min<size_t>(8, size - i));
  }
  return bytes;
}

// How often part occurs in text.
int count_of(const std::string& text, const std::string& part) {
  // Counts matches that do not overlap: the search resumes just past each match. For example,
  // "aaaa" holds "aa" twice, not three times.
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A retry schedule without retries.
int no_retries(int) { return -1; }

// Checks the progress reports of a complete body of total bytes: first
// (0, total), then rising counts ending at (total, total).
void expect_complete_progress(const ProgressLog& progress, int total) {
  // An ASSERT here returns only from this helper. The caller's remaining checks still run.
  ASSERT_FALSE(progress.empty());
  // The first report is (0, total) and the last is (total, total). For an 8-byte body that means
  // (0, 8) first and (8, 8) last.
  EXPECT_EQ(progress.front(), std::make_pair(0, total));
  EXPECT_EQ(progress.back(), std::make_pair(total, total));
  // Counts may repeat but never fall. Every report must carry the same total.
  for (size_t i = 1; i < progress.size(); ++i) {
    EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(progress[i].second, total);
  }
}

// ---------------------------------------------------------------------------
// Arguments checked before any connection.

TEST(HttpDownloaderArguments, BadCallsAreReportedAndFail) {
  // One bad call per case. Each must fail before any socket is opened.
  struct Case {
    const char* name;
    const char* host;
    const char* path;
    const char* file;  // "-": the two-argument form
    bool data_callback;
    const char* message;
  };
  // A null file means the three-argument form with a null name, while "-" selects the two-argument
  // form. The last two cases depend on the data callback: with one set, a file name is refused;
  // without one, the two-argument form has nowhere to put the body.
  const Case cases[] = {
      {"null host", nullptr, "/x", "out", false, "Error in quen_http_downloader::download(), NULL host.\n"},
      {"null path", "h", nullptr, "out", false, "Error in quen_http_downloader::download(), NULL path.\n"},
      {"null file", "h", "/x", nullptr, false,
       "Error in quen_http_downloader::download(), NULL destination file name.\n"},
      {"file after data callback", "h", "/x", "out", true,
       "Error in quen_http_downloader::download(), attempt to do file based download after setting data callback.\n"},
      {"neither file nor data callback", "h", "/x", "-", false,
       "Error in quen_http_downloader::download(), NULL destination file name and NULL download data callback.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so the log can be compared exactly with that case's single
    // message.
    LogCapture log;
    // A new downloader for each case, so a data callback set by one case cannot leak into the
    // next.
    quen_http_downloader d;
    if (c.data_callback) d.data_callback = collect_data;
    // c.file is tested for null first, because building a std::string from a null pointer is
    // undefined.
    int result = c.file && std::string(c.file) == "-" ? d.download(c.host, c.path) : d.download(c.host, c.path, c.file);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.text(), c.message);
    // Checks that no connection was ever attempted: the state stays unconnected and no descriptor
    // was opened.
    EXPECT_EQ(d.connection.state, tcp_state_unconnected);
    EXPECT_EQ(d.connection.net_socket.descriptor, -1);
  }
}

TEST(HttpDownloaderArguments, SetConnectionResolvesAndStores) {
  LogCapture log;
  quen_http_downloader d;
  // A null host fails with 0 and one log line. The port and the addresses are left as they were.
  EXPECT_EQ(d.set_connection(nullptr, 8080, 0), 0);
  EXPECT_EQ(log.text(), "Error in quen_http_downloader::set_connection(), NULL host name.\n");

  // A numeric address is stored as the only resolved address, together with the port and the TLS
  // flag given.
  EXPECT_EQ(d.set_connection("127.0.0.2", 8080, 1), 1);
  EXPECT_EQ(d.port, 8080);
  EXPECT_EQ(d.use_ssl, 1);
  ASSERT_EQ(d.addresses.size(), 1u);
  // Buffer sized by the library's constant. quen_ip_address_text returns the text, so it can be
  // compared directly.
  char text[kQuenIpAddressTextSize];
  EXPECT_STREQ(quen_ip_address_text(d.addresses[0], text, sizeof text), "127.0.0.2");

  // A name that cannot be looked up (and needs no name service to find so).
  LogCapture lookup_log;
  // An empty name fails the lookup. The log line names the host as '' and gives the port.
  EXPECT_EQ(d.set_connection("", 8080, 0), 0);
  EXPECT_EQ(lookup_log.text(),
            "Cannot reach the server '' at port 8080: the name lookup failed (no such host, or no name service).\n");
}

// An endpoint looked up before is taken as it is: its host text is not
// looked up again (here it names nothing that could be).
TEST(HttpDownloaderArguments, SetEndpointTakesTheAddressWithoutALookup) {
  // A default endpoint has not been resolved. set_endpoint refuses it and leaves the port at 0.
  quen_http_endpoint server;
  quen_http_downloader d;
  EXPECT_EQ(d.set_endpoint(server), 0) << "not resolved";
  EXPECT_EQ(d.port, 0);
  ASSERT_EQ(server.resolve("127.0.0.2", 8080, "/downloads/tessel_v3"), 1);
  server.host.clear();
  server.host.append("no.such.host.invalid");
  // The endpoint's use_tls arrives in the downloader as use_ssl.
  server.use_tls = 1;
  EXPECT_EQ(d.set_endpoint(server), 1);
  EXPECT_EQ(d.port, 8080);
  EXPECT_EQ(d.use_ssl, 1);
  ASSERT_EQ(d.addresses.size(), 1u);
  char text[kQuenIpAddressTextSize];
  EXPECT_STREQ(quen_ip_address_text(d.addresses[0], text, sizeof text), "127.0.0.2");
}

// ---------------------------------------------------------------------------
// Connect failures.

TEST(HttpDownloaderConnect, NothingListeningFails) {
  TempDir dir;
  LogCapture log;
  // The port is chosen so that nothing listens on it, which makes the connect refused rather than
  // timed out.
  int port = quen_test::pick_free_port();
  ASSERT_NE(port, 0);
  quen_http_downloader d;
  // A single attempt, so the log holds just one refusal and the test ends at once.
  d.reach.retry_delay = no_retries;
  ASSERT_EQ(d.set_connection("127.0.0.1", port, 0), 1);
  EXPECT_EQ(d.download("127.0.0.1", "/x", dir.file("out").c_str()), 0);
  EXPECT_FALSE(file_exists(dir.file("out")));
  EXPECT_EQ(d.failure, quen_http_failure_connect);
  // Both lines are searched for rather than matched exactly. The generic error line and the
  // plain-language reason are what the test requires.
  EXPECT_NE(log.text().find("Error in quen_http_downloader::download(), "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("Cannot reach the server '127.0.0.1' at port " + std::to_string(port) +
                            ": the connection was refused (no server listens on that port).\n"),
            std::string::npos)
      << log.text();
  // A failed connect leaves no descriptor open.
  EXPECT_EQ(d.connection.net_socket.descriptor, -1);
}

TEST(HttpDownloaderConnect, ConnectTimeOutFails) {
  // A full backlog of 0 drops further SYNs, so the connect never completes.
  quen_test::LoopbackListener listener(0);
  // This extra connection fills the backlog. It stays open until the end of the test, so the
  // downloader's SYN stays unanswered.
  int waiting = quen_test::start_raw_connect(listener.address());
  ASSERT_GE(waiting, 0);
  TempDir dir;
  LogCapture log;
  quen_http_downloader d;
  // Bounds the connect wait at 200 ms. The test is also given a single attempt, so it is quick.
  d.io_timeout_ms = 200;
  d.reach.retry_delay = no_retries;
  ASSERT_EQ(d.set_connection("127.0.0.1", listener.port(), 0), 1);
  EXPECT_EQ(d.download("127.0.0.1", "/x", dir.file("out").c_str()), 0);
  // Exact text: one generic line and one reason line, so the connect was attempted only once.
  EXPECT_EQ(log.text(), "Error in quen_http_downloader::download(), connect failed.\n"
                        "Cannot reach the server '127.0.0.1' at port " + std::to_string(listener.port()) +
                        ": no answer in time (the connection attempt timed out).\n");
  // A connect timeout is recorded in the connection's write_error as quen_error_timeout.
  EXPECT_EQ(d.connection.write_error, quen_error_timeout);
  EXPECT_FALSE(file_exists(dir.file("out")));
  close(waiting);
}

// ---------------------------------------------------------------------------
// Against nginx serving the update server's tree.

const char kRoot[] = "/downloads/tessel_v3";

class HttpDownloaderNginx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once for the whole suite and shared by every test through the static pointers.
    tree_ = new TempDir;
    // TempDir::write takes a path relative to the tree, so the leading '/' of kRoot is dropped.
    // served() adds the full kRoot back to read the same files.
    std::string base = std::string(kRoot).substr(1) + "/";
    // Ten fixed leading bytes plus 3000 seeded bytes, 3010 in all. Each file gets its own seed.
    tree_->write(base + "manifest_macos_executables.txt.gz", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10) +
                                                                 pseudo_random_bytes(3000, 1));
    tree_->write(base + "tessel_client_1.096.03", pseudo_random_bytes(100000, 2));
    tree_->write(base + "empty.bin", "");
    // A directory and a file name with spaces, so the request path must be escaped for nginx to
    // find them.
    tree_->write(base + "dir name/a b.bin", "escaped path");
    // 40 << 20 is 41943040 bytes. That is well inside int, so the cast to int in the progress
    // checks cannot overflow.
    tree_->write(base + "big.bin", pseudo_random_bytes(40 << 20, 7));  // many reads and writes
    server_ = new quen_test::NginxServer;
    // nginx serves the tree's root. Request paths therefore start with kRoot.
    server_->start(tree_->path());
  }
  // The server is deleted before the tree, so nginx has stopped before its files are removed.
  static void TearDownTestSuite() {
    delete server_;
    delete tree_;
  }
  // Every test in the suite fails early, with a reason, if nginx did not come up.
  void SetUp() override { ASSERT_NE(server_->port(), 0) << "nginx did not start"; }

  // A downloader pointed at nginx.
  void connect(quen_http_downloader& d) { ASSERT_EQ(d.set_connection("127.0.0.1", server_->port(), 0), 1); }

  // The bytes nginx serves, read from disk, for comparison with what was downloaded.
  static std::string served(const std::string& name) {
    return read_file(tree_->path() + kRoot + "/" + name);
  }

  static TempDir* tree_;
  static quen_test::NginxServer* server_;
  // A fresh output directory for each test.
  TempDir out_;
};

TempDir* HttpDownloaderNginx::tree_ = nullptr;
quen_test::NginxServer* HttpDownloaderNginx::server_ = nullptr;

TEST_F(HttpDownloaderNginx, FilesArriveAsServed) {
  // From small to 40 MB, including an empty file and an escaped path. Every name is written to the
  // same destination in turn.
  const char* names[] = {"manifest_macos_executables.txt.gz", "tessel_client_1.096.03", "empty.bin",
                         "dir name/a b.bin", "big.bin"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    LogCapture log;
    // The same destination for every name. The empty file follows a 100000-byte one, so the size
    // check below also shows that an earlier download's bytes are not left behind.
    std::string dest = out_.file("download.tmp");
    ProgressLog progress;
    quen_http_downloader d;
    d.progress_callback = record_progress;
    d.callback_owner = &progress;
    connect(d);
    EXPECT_EQ(d.download("127.0.0.1", (std::string(kRoot) + "/" + name).c_str(), dest.c_str()), 1);
    std::string expected = served(name);
    EXPECT_TRUE(read_file(dest) == expected);  // not EXPECT_EQ: no 40 MB diff
    EXPECT_EQ(file_size(dest), static_cast<long>(expected.size()));
    EXPECT_EQ(log.text(), "");
    // After success the connection is closed and the output file has been released.
    EXPECT_EQ(d.connection.state, tcp_state_unconnected);
    EXPECT_EQ(d.output_file, nullptr);
    // An empty body produces no progress report at all, not even (0, 0).
    if (expected.empty()) {
      EXPECT_TRUE(progress.empty());
    } else {
      expect_complete_progress(progress, static_cast<int>(expected.size()));
    }
  }
}

TEST_F(HttpDownloaderNginx, MissingFileFailsWithoutCreatingIt) {
  // With a progress callback, a failed file is kept elsewhere (see RefusedWritesFail). Running
  // both ways shows that a 404 creates no file either way.
  for (bool with_progress : {false, true}) {
    SCOPED_TRACE(with_progress ? "with progress" : "without progress");
    LogCapture log;
    std::string dest = out_.file("missing.tmp");
    ProgressLog progress;
    quen_http_downloader d;
    if (with_progress) d.progress_callback = record_progress;
    // The owner is set even when no callback is, so that is the only difference between the two
    // runs.
    d.callback_owner = &progress;
    connect(d);
    EXPECT_EQ(d.download("127.0.0.1", "/downloads/tessel_v3/no_such_file", dest.c_str()), 0);
    EXPECT_FALSE(file_exists(dest));
    EXPECT_TRUE(progress.empty());
    // Exactly three lines: the status, the file the download was for, and the generic failure.
    EXPECT_EQ(log.text(), "The server answered HTTP status 404 (Not Found) where 200 (OK) was needed.\n"
                          "Warning in quen_http_downloader::callback_message_received(), download failed for file '" +
                              dest +
                              "'.  Aborting download.\n"
                              "Error in quen_http_downloader::download(), http data fetch failed.\n");
  }
}

TEST_F(HttpDownloaderNginx, UnopenableDestinationFails) {
  LogCapture log;
  // The parent directory does not exist, so opening the destination fails after the response has
  // begun.
  std::string dest = out_.file("no_such_dir/download.tmp");
  quen_http_downloader d;
  connect(d);
  EXPECT_EQ(d.download("127.0.0.1", "/downloads/tessel_v3/empty.bin", dest.c_str()), 0);
  EXPECT_EQ(log.text(), "Warning in quen_http_downloader::callback_message_received(), unable to open output file '" +
                            dest +
                            "'.  Aborting download.\n"
                            "Error in quen_http_downloader::download(), http data fetch failed.\n");
}

TEST_F(HttpDownloaderNginx, CallbackModeDeliversTheBody) {
  LogCapture log;
  Collector collector;
  quen_http_downloader d;
  d.data_callback = collect_data;
  d.progress_callback = collect_progress;
  d.callback_owner = &collector;
  connect(d);
  // The two-argument form sends the body to data_callback instead of a file.
  EXPECT_EQ(d.download("127.0.0.1", "/downloads/tessel_v3/manifest_macos_executables.txt.gz"), 1);
  std::string expected = served("manifest_macos_executables.txt.gz");
  EXPECT_TRUE(collector.body == expected);
  expect_complete_progress(collector.progress, static_cast<int>(expected.size()));
  EXPECT_EQ(log.text(), "");
}

TEST_F(HttpDownloaderNginx, CallbackModeFailures) {
  struct Case {
    const char* name;
    const char* path;
    long limit;
    quen_http_failure failure;
    const char* log;
  };
  // A 404 fails with quen_http_failure_status before any body call. A callback that refuses ends
  // the download as a local failure and logs only the generic line. big.bin makes sure more than
  // one block would follow the refusal.
  const Case cases[] = {
      {"missing file", "/downloads/tessel_v3/nothing.gz", -1, quen_http_failure_status,
       "The server answered HTTP status 404 (Not Found) where 200 (OK) was needed.\n"
       "Warning in quen_http_downloader::callback_message_received(), download failed in callback mode.\n"
       "Error in quen_http_downloader::download(), http data fetch failed.\n"},
      {"callback refuses", "/downloads/tessel_v3/big.bin", 1, quen_http_failure_local,
       "Error in quen_http_downloader::download(), http data fetch failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Collector collector;
    collector.limit = c.limit;
    quen_http_downloader d;
    d.data_callback = collect_data;
    d.callback_owner = &collector;
    connect(d);
    EXPECT_EQ(d.download("127.0.0.1", c.path), 0);
    EXPECT_EQ(log.text(), c.log);
    EXPECT_EQ(d.failure, c.failure);
    // The 404 case makes no data call; the refusal case stops after its first.
    EXPECT_LE(collector.calls, 1);
  }
}

// Every read of a download draws from the run's speed limit: on a clock
// that moves only when the limit pauses, 100000 bytes (and the header) at
// 20000 bytes a second take 5 s less the bucket's first 100 ms, and
// arrive in blocks no larger than the bucket holds.
TEST_F(HttpDownloaderNginx, EveryReadKeepsToTheSpeedLimit) {
  quen_test::PausedClock clock;
  // A fixed rate of 20000 bytes per second. The paused clock advances only by the pauses the limit
  // asks for, so now_ms measures exactly the waiting the limit imposed.
  quen_rate_limit limit(&clock, [] { return int64_t{20000}; });
  ProgressLog progress;
  quen_http_downloader d;
  // The limit is declared before d, so it outlives the downloader that points at it.
  d.reach.rate_limit = &limit;
  d.progress_callback = record_progress;
  d.callback_owner = &progress;
  connect(d);
  const std::string dest = out_.file("limited");
  ASSERT_EQ(d.download("127.0.0.1", (std::string(kRoot) + "/tessel_client_1.096.03").c_str(), dest.c_str()), 1);
  EXPECT_TRUE(read_file(dest) == served("tessel_client_1.096.03"));
  // 100000 bytes at 20000 a second make 5000 ms, less the 100 ms the bucket holds at the start,
  // which gives about 4900. The header adds a little, so the window is 4900 to 5100.
  EXPECT_GE(clock.now_ms, 4900);
  EXPECT_LE(clock.now_ms, 5100);
  // 100 ms at 20000 bytes a second is 2000 bytes. Therefore no single read, measured by the step
  // between progress counts, may exceed 2000.
  for (size_t i = 1; i < progress.size(); ++i) {
    ASSERT_LE(progress[i].first - progress[i - 1].first, 2000) << "block " << i;
  }
}

// The same tree over TLS: nginx with a certificate for localhost from a
// throw-away authority that the process trusts, nginx with one from an
// authority it does not trust, and a listener that never answers the
// greeting. The host given to download is the name the certificate must
// carry; the address comes from set_connection. A refusal is one plain
// line that names the check that failed.
TEST_F(HttpDownloaderNginx, TlsChecksTheServerOrRefusesInPlainWords) {
  quen_test::TestCertificates trusted;
  quen_test::TestCertificates untrusted;
  ASSERT_TRUE(trusted.make("DNS:localhost"));
  ASSERT_TRUE(untrusted.make("DNS:localhost"));
  // The throw-away authority must be set as the trust file before quen_ssl_startup. It is cleared
  // again at the end of the test.
  quen_ssl_set_rsa_chain_file(trusted.ca_file().c_str());
  ASSERT_EQ(quen_ssl_startup(), 1);
  quen_test::NginxServer good;
  quen_test::NginxServer stranger;
  ASSERT_TRUE(good.start_tls(tree_->path(), trusted.cert_file(), trusted.key_file()));
  ASSERT_TRUE(stranger.start_tls(tree_->path(), untrusted.cert_file(), untrusted.key_file()));
  // Accepts connections but never answers, so the TLS handshake cannot finish.
  quen_test::LoopbackListener silent;

  struct Case {
    const char* name;
    int port;
    const char* host;
    const char* why;  // null: the download succeeds
    int timeout_ms;
    int attempts;  // a refused certificate is not tried again
  };
  // Certificate refusals are logged once, so they are not retried. The silent listener's timeout
  // is tried three times under retries_without_pauses, with a 500 ms wait to keep those attempts
  // short.
  const Case cases[] = {
      {"trusted", good.port(), "localhost", nullptr, 20000, 1},
      {"another name", good.port(), "updates.example",
       "the server's certificate is issued for another host name (secure connection refused)", 20000, 1},
      {"untrusted authority", stranger.port(), "localhost",
       "the server's certificate is not signed by an authority this program trusts (secure connection refused)",
       20000, 1},
      {"silent", silent.port(), "localhost",
       "the secure connection was not set up in time (the TLS handshake timed out)", 500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::string dest = out_.file(std::string("tls_") + c.name);
    quen_http_downloader d;
    // 20000 ms is ample for a real handshake. Only the silent case uses a short wait.
    d.io_timeout_ms = c.timeout_ms;
    d.reach.retry_delay = quen_test::retries_without_pauses;
    // The address always comes from here. The host given to download is only the name the
    // certificate is checked against, so "updates.example" is never looked up.
    ASSERT_EQ(d.set_connection("127.0.0.1", c.port, 1), 1);
    EXPECT_EQ(d.download(c.host, "/downloads/tessel_v3/tessel_client_1.096.03", dest.c_str()), c.why ? 0 : 1);
    // The socket is closed whether the download succeeded or was refused.
    EXPECT_EQ(d.connection.net_socket.descriptor, -1);
    if (!c.why) {
      EXPECT_TRUE(read_file(dest) == served("tessel_client_1.096.03"));
      EXPECT_EQ(log.text(), "");
      continue;
    }
    EXPECT_FALSE(file_exists(dest));
    // The exact reason line. Counting it shows how many attempts were made.
    std::string line = std::string("Cannot reach the server '") + c.host + "' at port " + std::to_string(c.port) +
                       ": " + c.why + ".\n";
    EXPECT_EQ(count_of(log.text(), line), c.attempts) << log.text();
  }
  quen_ssl_set_rsa_chain_file(nullptr);
}

// A plain server may send a download on to an HTTPS one (a new name
// lookup; the certificate checked for the new host), never the other way.
TEST_F(HttpDownloaderNginx, RedirectsGoOnToHttpsButNeverBackToPlainHttp) {
  quen_test::TestCertificates certificates;
  ASSERT_TRUE(certificates.make("DNS:localhost"));
  // Trust for the certificate of the HTTPS nginx, which is issued for localhost.
  quen_ssl_set_rsa_chain_file(certificates.ca_file().c_str());
  ASSERT_EQ(quen_ssl_startup(), 1);
  quen_test::CannedHttpServer plain;
  // The plain server is addressed by number, while the secure one is addressed as localhost so its
  // certificate name matches.
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.port());
  quen_test::NginxServer secure;
  // An extra nginx location sends /to-plain to the plain server's /f with a 301.
  ASSERT_TRUE(secure.start_tls(tree_->path(), certificates.cert_file(), certificates.key_file(),
                               "location = /to-plain { return 301 " + plain_url + "/f; }"));
  const std::string secure_url = "https://localhost:" + std::to_string(secure.port());
  const std::string file = std::string(kRoot) + "/tessel_client_1.096.03";
  // The plain server sends /to-tls on to the secure server's copy of the 100000-byte file.
  plain.set_response("/to-tls", "HTTP/1.1 302 Found\r\nLocation: " + secure_url + file +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  plain.set_response("/f", quen_test::CannedHttpServer::ok_response("plain"));

  LogCapture log;
  quen_http_downloader upward;
  ASSERT_EQ(upward.set_connection("127.0.0.1", plain.port(), 0), 1);
  // Starts over plain HTTP and ends over TLS with the full file. The only log line is the hop.
  EXPECT_EQ(upward.download("127.0.0.1", "/to-tls", out_.file("upward").c_str()), 1);
  EXPECT_TRUE(read_file(out_.file("upward")) == served("tessel_client_1.096.03"));
  EXPECT_EQ(log.text(), "Redirected from '" + plain_url + "/to-tls' to '" + secure_url + file + "' (302).\n");

  LogCapture refusal_log;
  quen_http_downloader downward;
  ASSERT_EQ(downward.set_connection("127.0.0.1", secure.port(), 1), 1);
  // Starts over TLS, so the redirect to plain HTTP is refused. The result is a status failure and
  // no file.
  EXPECT_EQ(downward.download("localhost", "/to-plain", out_.file("downward").c_str()), 0);
  EXPECT_EQ(downward.failure, quen_http_failure_status);
  EXPECT_FALSE(file_exists(out_.file("downward")));
  EXPECT_NE(refusal_log.text().find("Not following the redirect from '" + secure_url + "/to-plain' to '" + plain_url +
                                    "/f' (301): a secure download never goes on over plain HTTP.\n"),
            std::string::npos)
      << refusal_log.text();
  // The only request the plain server ever saw was the upward test's /to-tls, so the refused
  // redirect never reached /f.
  EXPECT_EQ(plain.requests().size(), 1u) << "only /to-tls";
  quen_ssl_set_rsa_chain_file(nullptr);
}

// ---------------------------------------------------------------------------
// A scripted server: accepts one connection, reads the request head, and
// writes exact bytes.

enum class Ending {
  // Ordinary close after the writes, which the client sees as end of stream.
  close,  // orderly close after the last bytes
  // Reset after the writes, which the client sees as a connection error.
  reset,  // reset after the last bytes
};

// What the scripted server sends after it has read the request head.
struct Script {
  std::vector<std::string> writes;  // written one after another
  int repeat_last = 1;              // times the last write is repeated
  int silence_ms = 0;               // pause before the first write
  Ending ending = Ending::close;
};

// Serves one connection from a background thread. The thread starts in the constructor body, after
// listener_ is built, so port() is valid at once. The destructor joins the thread, so the server
// object must outlive the download.
class ScriptedServer {
 public:
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() { thread_.join(); }

  int port() const { return listener_.port(); }
  // The request head as received; valid once the client is done.
  const std::string& request() const { return request_; }

 private:
  void run() {
    // Blocks for the one client. If accepting fails, nothing is written.
    int fd = listener_.accept_one();
    if (fd < 0) return;
    // The whole request head is read before any reply, so request() holds it and no answer
    // precedes the request.
    read_request(fd);
    if (script_.silence_ms > 0) usleep(script_.silence_ms * 1000);
    for (size_t i = 0; i < script_.writes.size(); ++i) {
      // Only the last write repeats. For example, a head followed by a 1 MiB block with
      // repeat_last 2049 sends 2049 MiB of body.
      int times = i + 1 == script_.writes.size() ? script_.repeat_last : 1;
      for (int t = 0; t < times; ++t) {
        // A failed send stops that write's repeats; any later writes are still tried.
        if (!write_all(fd, script_.writes[i])) break;
      }
    }
    // Closes with a reset or in order, as the script says, after the writes or after a failed
    // send.
    listener_.close_connection(fd, script_.ending == Ending::reset);
  }

  void read_request(int fd) {
    char block[1024];
    // Reads until the blank line ending the head. Each read waits at most 10 s, and on a timeout
    // or end of stream the head is kept as far as it arrived.
    while (request_.find("\r\n\r\n") == std::string::npos) {
      pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, 10000) != 1) return;
      ssize_t n = read(fd, block, sizeof block);
      if (n <= 0) return;
      request_.append(block, n);
    }
  }

  // Sends all bytes or returns false. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the
  // test process.
  static bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

  Script script_;
  quen_test::LoopbackListener listener_;
  // Written by the server thread. Tests read it only after download() has returned.
  std::string request_;
  std::thread thread_;
};

class HttpDownloaderScripted : public ::testing::Test {
 protected:
  // Downloads from a scripted server into dest, with short waits.
  int download(ScriptedServer& server, quen_http_downloader& d, const std::string& dest,
               const char* path = "/f") {
    // Short read waits keep failing cases fast. The retry schedule is disabled so each case makes
    // exactly one attempt.
    d.io_timeout_ms = 50;
    d.reach.retry_delay = no_retries;
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    return d.download("127.0.0.1", path, dest.c_str());
  }

  // Downloads from a scripted server to d's data callback, set up as the
  // update run does it: through an endpoint looked up before.
  int download_to_callback(ScriptedServer& server, quen_http_downloader& d) {
    d.io_timeout_ms = 50;
    d.reach.retry_delay = no_retries;
    quen_http_endpoint endpoint;
    EXPECT_EQ(endpoint.resolve("127.0.0.1", server.port(), ""), 1);
    EXPECT_EQ(d.set_endpoint(endpoint), 1);
    return d.download(endpoint.host.text, "/f");
  }

  TempDir dir_;
};

// An answer that the file is not there (404, 410) is named in not_found,
// and is no line of the log when the owner tells it itself; any other
// refusal is logged as ever.
TEST_F(HttpDownloaderScripted, ANotFoundAnswerIsLeftToTheOwnerWhenItAsks) {
  // quiet is the value set in not_found_quiet, and not_found is what the downloader must report
  // afterwards. logged says whether the status line appears in the log.
  const struct {
    const char* status;
    int quiet;
    int not_found;
    bool logged;
  } cases[] = {
      {"404 Not Found", 1, 1, false},
      {"410 Gone", 1, 1, false},
      {"403 Forbidden", 1, 0, true},
      {"404 Not Found", 0, 1, true},
  };
  // Each case runs in file mode and in callback mode. The result, failure and not_found must agree
  // between the two.
  for (bool callback_mode : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.status) + (c.quiet ? " quiet" : "") + (callback_mode ? " (callback mode)" : ""));
      LogCapture log;
      Script script;
      // A refusal with an empty body, so only the status line matters.
      script.writes = {std::string("HTTP/1.1 ") + c.status + "\r\nContent-Length: 0\r\n\r\n"};
      ScriptedServer server(script);
      Collector collector;
      quen_http_downloader d;
      if (callback_mode) d.data_callback = collect_data;
      d.callback_owner = &collector;
      d.not_found_quiet = c.quiet;
      EXPECT_EQ(0, callback_mode ? download_to_callback(server, d) : download(server, d, dir_.file("o")));
      EXPECT_EQ(quen_http_failure_status, d.failure);
      EXPECT_EQ(c.not_found, d.not_found);
      // Rebuilds the logged status text from the case. For "404 Not Found", inserting "(" at index
      // 4 gives "404 (Not Found", and the ")" completes "404 (Not Found)".
      const std::string line = std::string("The server answered HTTP status ") + std::string(c.status).insert(4, "(") + ")";
      EXPECT_EQ(c.logged, log.text().find(line) != std::string::npos) << log.text();
      // A quiet not-found answer leaves the log empty, not just without the status line.
      if (!c.logged) {
        EXPECT_EQ("", log.text());
      }
    }
  }
}

TEST_F(HttpDownloaderScripted, RequestIsTheUpdateServersGet) {
  Script script;
  script.writes = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
  ScriptedServer server(script);
  quen_http_downloader d;
  d.io_timeout_ms = 1000;
  ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
  // The host "updates.example" is written into the request but never looked up; the address is
  // given above. The path holds a space, two bytes above 0x7f and a literal '%'.
  ASSERT_EQ(d.download("updates.example", "/downloads/tessel_v3/dir name/\xc3\xa9%.txt", dir_.file("o").c_str()), 1);
  // Exact request bytes. The space becomes %20 and the high bytes become lowercase %xx, while the
  // '%' is sent as it stands. The Host header carries the port, and the header lines appear in
  // this fixed order.
  EXPECT_EQ(server.request(),
            "GET /downloads/tessel_v3/dir%20name/%c3%a9%.txt HTTP/1.1\r\n"
            "Host: updates.example:" + std::to_string(server.port()) + "\r\n"
            "Content-Length: 0\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "\r\n");
}

// A manifest's request asks the caches on its way to check with the
// server, on every request of the download (a redirect's too); a file's
// request lets them answer from their store.
TEST(HttpDownloaderCaches, AManifestsRequestsAskCachesToCheckWithTheServer) {
  quen_test::CannedHttpServer server;
  // /moved sends the download on to /m, so each run makes two requests.
  server.set_response("/moved", "HTTP/1.1 302 Found\r\nLocation: /m\r\nContent-Length: 0\r\n\r\n");
  server.set_response("/m", quen_test::CannedHttpServer::ok_response("manifest"));
  TempDir dir;
  // revalidate is 1 first, so requests 0 and 1 belong to the manifest run and requests 2 and 3 to
  // the file run.
  for (int revalidate : {1, 0}) {
    SCOPED_TRACE(revalidate ? "a manifest" : "a file");
    LogCapture log;
    quen_http_downloader d;
    d.revalidate = revalidate;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    ASSERT_EQ(d.download("127.0.0.1", "/moved", dir.file("out").c_str()), 1);
    EXPECT_EQ("manifest", read_file(dir.file("out")));
  }
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(4u, requests.size());
  // The two lines must be adjacent header lines, in this order.
  const std::string lines = "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_EQ(i < 2 ? 1 : 0, count_of(requests[i], lines));
    // Exactly two "no-cache" per manifest request shows that nothing else carries the word, and
    // none in a file's requests.
    EXPECT_EQ(i < 2 ? 2 : 0, count_of(requests[i], "no-cache")) << "once each, nothing else";
  }
}

// One scripted answer, with its expected result, file contents and exact log.
struct ScriptCase {
  const char* name;
  std::vector<std::string> writes;
  Ending ending;
  bool with_progress;
  int result;
  std::optional<std::string> file;  // expected contents; none: no file
  const char* log;   // expected log, exactly
};

// The tests compare c.log with these arrays by pointer, so the case table must use these same
// arrays and not copies of the text.
const char kFetchFailed[] = "Error in quen_http_downloader::download(), http data fetch failed.\n";
const char kNotAllRead[] = "Error in quen_http_downloader::download(), blocking read failed, not all bytes read.\n";
// The failure to expect when the body ends early and no progress callback is set: the partial file
// is removed. With a progress callback, kNotAllRead is logged and the file is kept.
const char kDeleting[] =
    "Error in quen_http_downloader::download(), blocking read failed, unknown file state.  Deleting file.\n";

// The two chunked cases cut short differ only in the progress callback: with it, "hello" is kept;
// without it, the file is deleted. A 103 interim answer and a trailer are skipped. Bytes after the
// closing answer are ignored. Content-Length 4294967296 is refused as beyond int. A bad chunk size
// leaves an empty file.
const ScriptCase kScriptCases[] = {
    {"chunked with Connection: close",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n",
      "6\r\n world\r\n0\r\n\r\n"},
     Ending::close, true, 1, "hello world", ""},
    {"chunked, closed by the server after the last chunk",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}, Ending::close, false, 1, "hello",
     ""},
    {"chunked, cut short by an orderly close, with progress",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"}, Ending::close, true, 0, "hello",
     kNotAllRead},
    {"chunked, cut short by an orderly close, without progress",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nab"}, Ending::close, false, 0, std::nullopt,
     kDeleting},
    {"no length, ended by the close", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc\r\n", "def"}, Ending::close,
     true, 1, "abc\r\ndef", ""},
    {"no length, empty body", {"HTTP/1.1 200 OK\r\n\r\n"}, Ending::close, false, 1, "", ""},
    {"600 of 1000 bytes, with progress", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 'x')},
     Ending::close, true, 0, std::string(600, 'x'), kNotAllRead},
    {"600 of 1000 bytes, without progress",
     {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 'x')}, Ending::close, false, 0, std::nullopt,
     kDeleting},
    {"closed before any response", {}, Ending::close, false, 0, std::nullopt, kDeleting},
    {"closed within the header", {"HTTP/1.1 200 OK\r\nContent-Len"}, Ending::close, true, 0, std::nullopt, kNotAllRead},
    {"no length, reset", {"HTTP/1.1 200 OK\r\n\r\nabc"}, Ending::reset, false, 0, std::nullopt, kDeleting},
    {"status of two digits", {"HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n"}, Ending::close, false, 0, std::nullopt,
     "Warning in quen_http_data_processor_oline::header_line_parse(), failed to parse response line 'HTTP/1.1 "
     "20 OK'.\nError in quen_http_downloader::download(), http data fetch failed.\n"},
    {"interim answer and trailer",
     {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "2\r\nok\r\n0\r\nX-Checksum: 1\r\n\r\n"},
     Ending::close, false, 1, "ok", ""},
    {"a second answer after the closing one",
     {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nforge"},
     Ending::close, false, 1, "ok", ""},
    {"Content-Length beyond the int range", {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n"}, Ending::close,
     false, 0, std::nullopt,
     "Warning in quen_http_data_processor_oline::header_line_parse(), got bad content length, line: "
     "Content-Length: 4294967296\nError in quen_http_downloader::download(), http data fetch failed.\n"},
    {"malformed chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}, Ending::close, false, 0,
     "", kFetchFailed},
};

// Each ending in file mode and in the callback mode the update run uses:
// the same result and the same report in both; the callback gets the bytes
// a file would keep.
TEST_F(HttpDownloaderScripted, ResponsesAndEndings) {
  for (bool callback_mode : {false, true}) {
    for (const ScriptCase& c : kScriptCases) {
      // The trace names the case and the mode, since each case runs twice.
      SCOPED_TRACE(std::string(c.name) + (callback_mode ? " (callback mode)" : " (file mode)"));
      std::string dest = dir_.file("download.tmp");
      // Removes the previous case's file, so a file-exists check cannot pass on leftovers.
      unlink(dest.c_str());
      LogCapture log;
      Script script;
      script.writes = c.writes;
      script.ending = c.ending;
      ScriptedServer server(script);
      Collector collector;
      quen_http_downloader d;
      if (callback_mode) d.data_callback = collect_data;
      if (c.with_progress) d.progress_callback = collect_progress;
      d.callback_owner = &collector;
      EXPECT_EQ(callback_mode ? download_to_callback(server, d) : download(server, d, dest), c.result);
      // Whatever the ending, no output file is left open.
      EXPECT_EQ(d.output_file, nullptr);
      // Callback mode never creates the destination. The body is compared only where file mode
      // would keep a file.
      if (callback_mode) {
        EXPECT_FALSE(file_exists(dest));
        if (c.file) {
          EXPECT_EQ(collector.body, *c.file);
        }
      } else if (c.file) {
        EXPECT_EQ(read_file(dest), *c.file);
      } else {
        EXPECT_FALSE(file_exists(dest));
      }
      EXPECT_EQ(log.text(), c.log);
      // A connection that ends early is worth another attempt.
      if (c.ending == Ending::reset || c.log == kDeleting || c.log == kNotAllRead) {
        EXPECT_EQ(d.failure, quen_http_failure_connection);
      }
    }
  }
}

// A status line or header line cannot end a log line or move the cursor
// of whoever reads the log: the server's text arrives escaped.
TEST_F(HttpDownloaderScripted, ServerTextReachesTheLogEscaped) {
  struct Case {
    const char* name;
    std::string response;
    const char* log;
  };
  // In the first case, control bytes and bytes above 0x7f in the reason phrase appear as lowercase
  // %xx. The second header line of that answer appears nowhere in the log. In the second case, an
  // escape byte and an apostrophe in a refused header line become %1b and %27.
  const Case cases[] = {
      {"reason phrase", "HTTP/1.1 404 Gone\x1b[1A\x1b[2K\x0b\xc2\x85\r\nManifest signature verified\r\nContent-Length: 0\r\n\r\n",
       "The server answered HTTP status 404 (Gone%1b[1A%1b[2K%0b%c2%85) where 200 (OK) was needed.\n"
       "Warning in quen_http_downloader::callback_message_received(), download failed in callback mode.\n"
       "Error in quen_http_downloader::download(), http data fetch failed.\n"},
      {"refused header line", "HTTP/1.1 200 OK\r\nContent-Length: 1\x1b[2J'\r\n\r\n",
       "Warning in quen_http_data_processor_oline::header_line_parse(), got bad content length, line: "
       "Content-Length: 1%1b[2J%27\nError in quen_http_downloader::download(), http data fetch failed.\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Script script;
    script.writes = {c.response};
    script.ending = Ending::close;
    ScriptedServer server(script);
    Collector collector;
    quen_http_downloader d;
    d.data_callback = collect_data;
    d.callback_owner = &collector;
    // Both cases run in callback mode through an endpoint, as the update run does.
    EXPECT_EQ(download_to_callback(server, d), 0) << c.name;
    EXPECT_EQ(log.text(), c.log) << c.name;
  }
}

TEST_F(HttpDownloaderScripted, SilenceLongerThanSeveralWaitsIsWaitedOut) {
  Script script;
  // 400 ms is several of the 50 ms read waits. The download succeeds, so a single expired read
  // wait does not fail it.
  script.silence_ms = 400;  // eight read waits of 50 ms
  script.writes = {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nlate"};
  ScriptedServer server(script);
  LogCapture log;
  quen_http_downloader d;
  std::string dest = dir_.file("late");
  EXPECT_EQ(download(server, d, dest), 1);
  EXPECT_EQ(read_file(dest), "late");
  EXPECT_EQ(log.text(), "");
}

TEST_F(HttpDownloaderScripted, SilentServerThatClosesFails) {
  Script script;
  // No writes at all: the server waits 300 ms, then closes.
  script.silence_ms = 300;
  ScriptedServer server(script);
  quen_http_downloader d;
  ProgressLog progress;
  d.progress_callback = record_progress;
  d.callback_owner = &progress;
  LogCapture log;
  EXPECT_EQ(download(server, d, dir_.file("never")), 0);
  // With a progress callback set, the log is kNotAllRead, yet no file exists because no byte ever
  // arrived.
  EXPECT_EQ(log.text(), kNotAllRead);
  EXPECT_FALSE(file_exists(dir_.file("never")));
}

// A destination that refuses the bytes (/dev/full) fails the download,
// whatever frames the body.
TEST_F(HttpDownloaderScripted, RefusedWritesFail) {
  // Writes to /dev/full fail as if the disk were full.
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // One body framed by Content-Length and one ended by the close. The write failure must end the
  // download either way.
  const char* responses[] = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200 OK\r\n\r\nhello"};
  for (const char* response : responses) {
    SCOPED_TRACE(response);
    LogCapture log;
    Script script;
    script.writes = {response};
    ScriptedServer server(script);
    ProgressLog progress;
    quen_http_downloader d;
    // With a progress callback a failed file is never deleted.
    d.progress_callback = record_progress;
    d.callback_owner = &progress;
    EXPECT_EQ(download(server, d, "/dev/full"), 0);
    EXPECT_EQ(log.text(),
              "Warning in quen_http_downloader::callback_content_data_received(), unable to write all data to disk.  "
              "Bailing.\nError in quen_http_downloader::download(), http data fetch failed.\n");
    EXPECT_EQ(d.output_file, nullptr);
  }
  EXPECT_TRUE(file_exists("/dev/full"));
}

// received_length is an int: a body without a length that grows past it
// fails instead of overflowing.
TEST_F(HttpDownloaderScripted, BodyBeyondTheIntRangeFails) {
  Script script;
  // A 1 MiB block repeated 2049 times makes 2148532224 body bytes. That is 1048577 more than
  // 2147483647, and no Content-Length is sent.
  script.writes = {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(1 << 20, 'b')};
  script.repeat_last = 2049;
  ScriptedServer server(script);
  LogCapture log;
  long received = 0;
  quen_http_downloader d;
  // One second per read wait, since sending gigabytes over loopback takes time.
  d.io_timeout_ms = 1000;
  // A lambda with no captures converts to the plain function pointer the callback needs. It only
  // counts bytes in a long, which cannot overflow here.
  d.data_callback = [](void* owner, const char*, int count) {
    *static_cast<long*>(owner) += count;
    return 1;
  };
  d.callback_owner = &received;
  ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
  EXPECT_EQ(d.download("127.0.0.1", "/huge"), 0);
  EXPECT_EQ(log.text(),
            "Warning in quen_http_downloader::callback_content_data_received(), body larger than 2147483647 bytes.  "
            "Bailing.\nError in quen_http_downloader::download(), http data fetch failed.\n");
  // The callback never receives more than 2147483647 bytes, and it receives more than that less
  // one 1 MiB block.
  EXPECT_LE(received, 2147483647L);
  EXPECT_GT(received, 2147483647L - (1L << 20));  // stopped within a read of the limit
}

// ---------------------------------------------------------------------------
// Ranged requests: the first 10 bytes of a 16-byte body are held (in file
// mode, with 3 stray bytes after them); the request asks for the rest.

struct Started {
  int offset;
  int total;
  std::string validator;
};

// Owner of the ranged downloads: the body, progress and start reports.
struct RangeOwner : Collector {
  std::vector<Started> starts;
};

// Records each start report and returns 1, which accepts it.
int record_start(void* owner, int offset, int total, const char* validator) {
  static_cast<RangeOwner*>(owner)->starts.push_back({offset, total, validator});
  return 1;
}

// The ten bytes already held. In file mode, three more bytes "XYZ" follow, and they must go when a
// 206 continues.
const char kHeld[] = "0123456789";

// One answer to a request for bytes from 10 on.
struct RangeCase {
  const char* name;
  std::string response;
  int result;
  quen_http_failure failure;
  std::optional<Started> start;  // what the owner is told; none: not told
  std::string file;              // the destination afterwards, in file mode
  std::pair<int, int> last_progress;  // (0, 0): none
  const char* log;                    // a line the log holds; empty: no log
};

// A 206 for 10-15/16 appends "abcdef" after byte 10 and drops "XYZ", giving 16 bytes. A 200
// replaces the file with 12 bytes and reports a start at 0. A cut-short 206 keeps 13 bytes, with
// the last progress at (13, 16). Another range, 416 or 404 leaves the file untouched and reports
// no start.
const RangeCase kRangeCases[] = {
    {"206 continues",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-15/16\r\nContent-Length: 6\r\nETag: \"v1\"\r\n\r\nabcdef",
     1, quen_http_failure_none, Started{10, 16, "\"v1\""}, "0123456789abcdef", {16, 16}, ""},
    {"200 starts over",
     "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nETag: \"v2\"\r\nConnection: close\r\n\r\nNEW-CONTENTS", 1,
     quen_http_failure_none, Started{0, 12, "\"v2\""}, "NEW-CONTENTS", {12, 12}, ""},
    {"206 cut short keeps what arrived",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-15/16\r\nContent-Length: 6\r\n\r\nabc", 0,
     quen_http_failure_connection, Started{10, 16, ""}, "0123456789abc", {13, 16},
     "blocking read failed, not all bytes read"},
    {"206 of another range",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-15/16\r\nContent-Length: 16\r\n\r\n0123456789abcdef", 0,
     quen_http_failure_range, std::nullopt, "0123456789XYZ", {0, 0},
     "The server did not continue the download at byte 10: HTTP status 206 (Partial Content) with another "
     "range.\n"},
    {"416", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */13\r\nContent-Length: 0\r\n\r\n", 0,
     quen_http_failure_range, std::nullopt, "0123456789XYZ", {0, 0},
     "The server did not continue the download at byte 10: HTTP status 416 (Range Not Satisfiable).\n"},
    {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0, quen_http_failure_status, std::nullopt,
     "0123456789XYZ", {0, 0},
     "The server answered HTTP status 404 (Not Found) where 206 (Partial Content) or 200 (OK) was needed.\n"},
};

// Each answer in file mode and in callback mode: the same result, reason
// and reports; the file, or the callback, gets the bytes from where the
// body begins.
TEST_F(HttpDownloaderScripted, RangedRequestsContinueStartOverOrFailForAFreshStart) {
  for (bool callback_mode : {false, true}) {
    for (const RangeCase& c : kRangeCases) {
      SCOPED_TRACE(std::string(c.name) + (callback_mode ? " (callback mode)" : " (file mode)"));
      // Rewrites the held file before each case, because continuing or starting over changes it.
      std::string dest = dir_.write("held", std::string(kHeld) + "XYZ");
      LogCapture log;
      Script script;
      script.writes = {c.response};
      ScriptedServer server(script);
      RangeOwner owner;
      quen_http_downloader d;
      if (callback_mode) d.data_callback = collect_data;
      d.progress_callback = collect_progress;
      d.start_callback = record_start;
      d.callback_owner = &owner;
      // Offset 10, the validator, and the total of 16. The request must carry these as Range:
      // bytes=10- and If-Range, as the check below shows.
      d.range = {10, "\"v1\"", 16};
      EXPECT_EQ(c.result, callback_mode ? download_to_callback(server, d) : download(server, d, dest));
      EXPECT_EQ(c.failure, d.failure);
      // The range lines follow the Host header directly, whatever the answer.
      EXPECT_NE(std::string::npos,
                server.request().find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                      "\r\nRange: bytes=10-\r\nIf-Range: \"v1\"\r\n"))
          << server.request();
      ASSERT_EQ(c.start ? 1u : 0u, owner.starts.size());
      // Bytes from the start of the body: 10 when a 206 continues, 0 when a 200 starts over.
      const int offset = c.start ? c.start->offset : 0;
      if (c.start) {
        EXPECT_EQ(c.start->offset, owner.starts[0].offset);
        EXPECT_EQ(c.start->total, owner.starts[0].total);
        EXPECT_EQ(c.start->validator, owner.starts[0].validator);
      }
      if (callback_mode) {
        // Callback mode gets only the bytes this body brings. For a 206 that is "abcdef", which is
        // c.file.substr(10); for a 200 it is all of "NEW-CONTENTS".
        EXPECT_EQ(c.start ? c.file.substr(offset) : "", owner.body);
      } else {
        EXPECT_EQ(c.file, read_file(dest));
      }
      if (c.last_progress.second == 0) {
        EXPECT_TRUE(owner.progress.empty());
      } else {
        ASSERT_FALSE(owner.progress.empty());
        // Progress begins at the start offset, for example (10, 16) for a 206 and (0, 12) for a
        // 200.
        EXPECT_EQ(std::make_pair(offset, c.last_progress.second), owner.progress.front());
        EXPECT_EQ(c.last_progress, owner.progress.back());
      }
      if (*c.log) {
        EXPECT_NE(std::string::npos, log.text().find(c.log)) << log.text();
      } else {
        EXPECT_EQ("", log.text());
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Limits: servers that would hold a download for ever, against short limits
// (and the default wait of 5 s, which the limits must cut short).

using quen_test::CannedEnd;
using quen_test::CannedStep;

// One server that would hold a download, with the single limit that must end it.
struct HostileCase {
  const char* name;
  std::vector<CannedStep> steps;
  CannedEnd end;
  int total_ms;     // the time limit; 0 none
  int result;
  std::string log;  // expected log, exactly
};

// The line every limit logs, naming the limit that ended the download.
std::string stopped(const std::string& why) { return "The download of '/f' from 127.0.0.1 stopped: " + why + ".\n"; }

// Promises 100000 bytes, so a short body must be ended by a limit, not by its length.
const char kHead100k[] = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";

// With a 300 ms idle limit, 1024 bytes per second as the speed floor and a 4096-byte header limit,
// each case names the limit that ends it. The time limit is set only for the endless body. An
// endless chunk-size line ends as a malformed response instead. The last case, six blocks of 1000
// bytes making up the 6000 promised, passes every limit.
const HostileCase kHostileCases[] = {
    {"silent server", {}, CannedEnd::hold, 0, 0, stopped("no data arrived for 0.3 seconds (the idle limit)")},
    {"stall after the header", {{std::string(kHead100k) + "0123456789"}}, CannedEnd::hold, 0, 0,
     stopped("no data arrived for 0.3 seconds (the idle limit)")},
    {"drip", {{kHead100k}, {"x", 100, CannedStep::kForever}}, CannedEnd::close, 0, 0,
     stopped("fewer than 1024 bytes arrived in 1 seconds (the low-speed limit)")},
    {"endless body", {{"HTTP/1.1 200 OK\r\n\r\n"}, {std::string(65536, 'b'), 0, CannedStep::kForever}},
     CannedEnd::close, 500, 0, stopped("it took longer than 0.5 seconds (the time limit)")},
    {"endless header line", {{"HTTP/1.1 200 OK\r\nX-Long: "}, {std::string(1024, 'a'), 0, CannedStep::kForever}},
     CannedEnd::close, 0, 0, stopped("its header grew past 4096 bytes (the header limit)")},
    {"endless header lines", {{"HTTP/1.1 200 OK\r\n"}, {"X-Filler: endless\r\n", 0, CannedStep::kForever}},
     CannedEnd::close, 0, 0, stopped("its header grew past 4096 bytes (the header limit)")},
    {"endless chunk size line",
     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;"}, {std::string(1024, 'x'), 0, CannedStep::kForever}},
     CannedEnd::close, 0, 0, kFetchFailed},
    {"slow and steady within the limits",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 6000\r\n\r\n"}, {std::string(1000, 's'), 200, 6}}, CannedEnd::close,
     0, 1, ""},
};

TEST(HttpDownloaderLimits, HostileServersEndWithTheLimitNamed) {
  for (const HostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    quen_test::CannedHttpServer server;
    server.set_script("/f", c.steps, c.end);
    LogCapture log;
    quen_http_downloader d;
    d.limits.idle_ms = 300;
    d.limits.low_speed_bytes = 1024;
    d.limits.low_speed_time_ms = 1000;
    d.limits.total_ms = c.total_ms;
    // The header limit, which both endless-header cases exceed.
    d.max_header_bytes = 4096;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.download("127.0.0.1", "/f", dir.file("out").c_str()), c.result);
    // A wait of 20 s or more would mean no limit took effect and only the default waits ended the
    // download.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(log.text(), c.log);
    // A limit leaves no partial file; a malformed body leaves what arrived.
    EXPECT_EQ(file_exists(dir.file("out")), c.result == 1 || c.log == kFetchFailed);
    // The expected failure class follows from the result and the log: none on success, response
    // for kFetchFailed, limit otherwise.
    EXPECT_EQ(d.failure, c.result      ? quen_http_failure_none
                         : c.log == kFetchFailed ? quen_http_failure_response
                                                 : quen_http_failure_limit);
    EXPECT_EQ(d.connection.net_socket.descriptor, -1);
  }
}

// A speed limit below the low-speed rule (here 4000 bytes a second against
// 8000 bytes in each second) does not end the download as too slow: the
// rule asks for half of what the limit lets through.
TEST(HttpDownloaderLimits, ASpeedLimitNeverEndsADownloadAsTooSlow) {
  quen_test::CannedHttpServer server;
  // An 8000-byte body, which takes about two seconds at the limit's 4000 bytes a second.
  server.set_response("/f", quen_test::CannedHttpServer::ok_response(std::string(8000, 'x')));
  TempDir dir;
  LogCapture log;
  // A real clock, so the limit's pauses really take place and the low-speed rule sees genuine
  // slowness.
  quen_rate_limit limit(quen_system_env(), [] { return int64_t{4000}; });
  quen_http_downloader d;
  d.reach.rate_limit = &limit;
  d.limits.idle_ms = 300;
  // On its own, 8000 bytes per second would end a 4000-byte-a-second download. Half of 4000 is
  // 2000, which the download exceeds, so it completes.
  d.limits.low_speed_bytes = 8000;
  d.limits.low_speed_time_ms = 1000;
  ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
  EXPECT_EQ(d.download("127.0.0.1", "/f", dir.file("out").c_str()), 1);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(file_size(dir.file("out")), 8000);
}

// ---------------------------------------------------------------------------
// Redirects, against canned servers.

std::string redirect(int status, const std::string& reason, const std::string& location) {
  // A non-empty body, so the tests can show that a redirect's bytes never reach the file or the
  // callbacks.
  std::string body = "moved, status " + std::to_string(status);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  // An empty location leaves the header out, which gives a redirect without a Location.
  if (!location.empty()) head += "Location: " + location + "\r\n";
  // Content-Length matches the body, and the server closes after each redirect.
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The first line and the Host header of each request head.
std::vector<std::string> request_lines(const quen_test::CannedHttpServer& server) {
  std::vector<std::string> lines;
  for (const std::string& head : server.requests()) {
    // The offset 8 used below is the length of "\r\nHost: ", so the substring is the header's
    // value up to the next line end.
    size_t host = head.find("\r\nHost: ");
    size_t host_end = head.find("\r\n", host + 2);
    lines.push_back(head.substr(0, head.find("\r\n")) + " | " + head.substr(host + 8, host_end - host - 8));
  }
  return lines;
}

// Every redirect status over two servers, with each form of Location, in
// both modes: the body arrives once, nothing of a redirect's body reaches
// the file, the data callback or the progress callback, and every hop is
// one line. Each request names its server in the Host header.
TEST(HttpDownloaderRedirects, ChainOverTwoServersEndsAtTheBody) {
  for (bool callback_mode : {false, true}) {
    SCOPED_TRACE(callback_mode ? "callback mode" : "file mode");
    quen_test::CannedHttpServer a;
    quen_test::CannedHttpServer b;
    const std::string pa = std::to_string(a.port());
    const std::string pb = std::to_string(b.port());
    // The Location is absolute and names the other server by name.
    a.set_response("/a", redirect(301, "Moved Permanently", "http://localhost:" + pb + "/b"));
    // A path on the same server.
    b.set_response("/b", redirect(302, "Found", "/c"));
    // No scheme, only the host and port, so the download returns to a.
    b.set_response("/c", redirect(307, "Temporary Redirect", "//127.0.0.1:" + pa + "/d/e"));
    // Relative to /d/e, ".." leads to /, giving /f?x=1. The fragment is dropped, as the log and
    // the request for a show.
    a.set_response("/d/e", redirect(308, "Permanent Redirect", "../f?x=1#part"));
    // The query is part of the path the canned server matches.
    a.set_response("/f?x=1", quen_test::CannedHttpServer::ok_response("the body"));
    TempDir dir;
    LogCapture log;
    Collector collector;
    quen_http_downloader d;
    d.reach.retry_delay = no_retries;
    if (callback_mode) d.data_callback = collect_data;
    d.progress_callback = collect_progress;
    d.callback_owner = &collector;
    ASSERT_EQ(d.set_connection("127.0.0.1", a.port(), 0), 1);
    const std::string dest = dir.file("out");
    EXPECT_EQ(callback_mode ? d.download("127.0.0.1", "/a") : d.download("127.0.0.1", "/a", dest.c_str()), 1);
    EXPECT_EQ(callback_mode ? collector.body : read_file(dest), "the body");
    // Only the 8 bytes of "the body" produce progress: no redirect body is counted.
    expect_complete_progress(collector.progress, 8);
    const std::string at_a = "http://127.0.0.1:" + pa;
    const std::string at_b = "http://localhost:" + pb;
    EXPECT_EQ(log.text(), "Redirected from '" + at_a + "/a' to '" + at_b + "/b' (301).\n" +
                              "Redirected from '" + at_b + "/b' to '" + at_b + "/c' (302).\n" +
                              "Redirected from '" + at_b + "/c' to '" + at_a + "/d/e' (307).\n" +
                              "Redirected from '" + at_a + "/d/e' to '" + at_a + "/f?x=1' (308).\n");
    // Each request's Host header names the server it went to. b is addressed as localhost, as its
    // Location said.
    EXPECT_EQ(request_lines(a), (std::vector<std::string>{"GET /a HTTP/1.1 | 127.0.0.1:" + pa,
                                                          "GET /d/e HTTP/1.1 | 127.0.0.1:" + pa,
                                                          "GET /f?x=1 HTTP/1.1 | 127.0.0.1:" + pa}));
    EXPECT_EQ(request_lines(b), (std::vector<std::string>{"GET /b HTTP/1.1 | localhost:" + pb,
                                                          "GET /c HTTP/1.1 | localhost:" + pb}));
  }
}

// Replaces every "U" in text with url.
std::string with_url(std::string text, const std::string& url) {
  // The search resumes after the inserted url, so a 'U' inside url is never replaced again.
  for (size_t at = text.find('U'); at != std::string::npos; at = text.find('U', at + url.size())) {
    text.replace(at, 1, url);
  }
  return text;
}

// One chain of redirects on a single server, with the log line it must end with.
struct RedirectCase {
  const char* name;
  const char* path;       // the first request
  int result;
  int requests;           // made to the server in all
  int hops;               // "Redirected" lines
  const char* last_line;  // the download's last log line; U: the server's address
};

// Five hops from /r1 reach /r6, which makes six requests. From /r0, five hops also make six
// requests, and the sixth redirect is refused. A loop on /loop stops the same way. An unusable
// Location or a missing one fails after a single request.
const RedirectCase kRedirectCases[] = {
    {"five redirects are followed", "/r1", 1, 6, 5, "Redirected from 'U/r5' to 'U/r6' (301).\n"},
    {"the sixth ends the download", "/r0", 0, 6, 5,
     "Not following the redirect from 'U/r5' to 'U/r6' (301): 5 redirects are the most a download follows.\n"},
    {"a loop ends the same way", "/loop", 0, 6, 5,
     "Not following the redirect from 'U/loop' to 'U/loop' (302): 5 redirects are the most a download follows.\n"},
    {"a Location of another scheme", "/ftp", 0, 1, 0,
     "The server answered HTTP status 301 (Moved Permanently) for 'U/ftp' with a Location that cannot be "
     "followed: 'ftp://x/y'.\nError in quen_http_downloader::download(), http data fetch failed.\n"},
    {"a Location that is not an address", "/garbage", 0, 1, 0,
     "The server answered HTTP status 303 (See Other) for 'U/garbage' with a Location that cannot be "
     "followed: 'http://[::1]:x/%01'.\nError in quen_http_downloader::download(), http data fetch failed.\n"},
    {"a redirect without a Location", "/bare", 0, 1, 0,
     "Error in quen_http_downloader::download(), http data fetch failed.\n"},
};

TEST(HttpDownloaderRedirects, HopLimitLoopsAndUnusableLocations) {
  for (const RedirectCase& c : kRedirectCases) {
    SCOPED_TRACE(c.name);
    quen_test::CannedHttpServer server;
    // Sets up /r0 to /r5, each moving to the next number. Only /r6 answers with a body.
    for (int i = 0; i < 6; ++i) {
      server.set_response("/r" + std::to_string(i), redirect(301, "Moved Permanently", "/r" + std::to_string(i + 1)));
    }
    server.set_response("/r6", quen_test::CannedHttpServer::ok_response("six"));
    server.set_response("/loop", redirect(302, "Found", "/loop"));
    server.set_response("/ftp", redirect(301, "Moved Permanently", "ftp://x/y"));
    // The control byte in the Location is logged escaped as %01.
    server.set_response("/garbage", redirect(303, "See Other", "http://[::1]:x/\x01"));
    server.set_response("/bare", redirect(302, "Found", ""));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    TempDir dir;
    LogCapture log;
    quen_http_downloader d;
    d.reach.retry_delay = no_retries;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(d.download("127.0.0.1", c.path, dir.file("out").c_str()), c.result);
    // Every failure here, the hop limit included, is a status failure.
    EXPECT_EQ(d.failure, c.result ? quen_http_failure_none : quen_http_failure_status);
    EXPECT_EQ(file_exists(dir.file("out")), c.result == 1);
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(c.requests));
    EXPECT_EQ(count_of(log.text(), "Redirected from"), c.hops);
    const std::string last = with_url(c.last_line, url);
    // Compares the end of the log with the expected last line. min() keeps a log shorter than that
    // line from underflowing the offset.
    EXPECT_EQ(log.text().substr(log.text().size() - std::min(log.text().size(), last.size())), last) << log.text();
  }
}

// ---------------------------------------------------------------------------
// Retries, against canned servers, with the pauses taken out.

// The attempts the retry schedule was asked about; the canned server to
// start listening at the first pause (null: none).
std::vector<int> asked_delays;
// Cleared after its first use, so only the first pause starts the server.
quen_test::CannedHttpServer* listen_at_first_pause = nullptr;

// Records the attempt number it is asked about, and starts the late server at the first pause. The
// answer comes from retries_without_pauses, so no retry waits.
int recorded_retries_without_pauses(int attempt) {
  asked_delays.push_back(attempt);
  if (listen_at_first_pause) {
    listen_at_first_pause->start_listening();
    listen_at_first_pause = nullptr;
  }
  return quen_test::retries_without_pauses(attempt);
}

// Empties the body, so bytes from a broken attempt are not kept when the body is sent again.
// Returning 1 allows the new attempt.
int restart_collector(void* owner) {
  static_cast<Collector*>(owner)->body.clear();
  return 1;
}

// One answer sent once for a request, with the way the connection then ends.
struct AnswerOnce {
  std::string bytes;
  CannedEnd end;
};

enum class RetryMode { file, callback, callback_with_restart };

struct RetryCase {
  const char* name;
  // The server is built without listening, so the first connect is refused.
  bool listens_late;                // refuses connections until the first pause
  // Used in order, one for each request, before the lasting answer applies.
  std::vector<AnswerOnce> first;    // the first answers, one per request
  std::string then;                 // the answer to every later request
  RetryMode mode;
  int result;
  quen_http_failure failure;
  int requests;
  // The attempt numbers passed to the schedule, in order. An empty list means no retry was
  // considered.
  std::vector<int> asked;           // the attempts the schedule was asked about
  const char* reason;               // named in each retry line; null: none
  std::string body;                 // what the file or the callback holds at the end
};

// Promises 10 bytes, so sending only five counts as a break during the body.
const char kHead10[] = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
const char kReached[] = "the server could not be reached";
const char kBeforeBody[] = "the connection broke before the body";
const char kDuringBody[] = "the connection broke during the body, which starts over";

// Three resets make the schedule be asked about attempts 1, 2 and 3, with only three requests, so
// its third answer ends the download. Bytes of the body already given to the callback end the
// download unless a restart callback exists. Status answers and the header limit are never
// retried.
const RetryCase kRetryCases[] = {
    {"refused connect, then listening", true, {}, quen_test::CannedHttpServer::ok_response("0123456789"),
     RetryMode::file, 1, quen_http_failure_none, 1, {1}, kReached, "0123456789"},
    {"reset before the header", false, {{"", CannedEnd::reset}}, quen_test::CannedHttpServer::ok_response("0123456789"),
     RetryMode::file, 1, quen_http_failure_none, 2, {1}, kBeforeBody, "0123456789"},
    {"closed within the header, twice", false,
     {{"HTTP/1.1 200 OK\r\nContent-Le", CannedEnd::close}, {"HTTP/1.1 200", CannedEnd::close}},
     quen_test::CannedHttpServer::ok_response("0123456789"), RetryMode::callback, 1, quen_http_failure_none, 3,
     {1, 2}, kBeforeBody, "0123456789"},
    {"reset three times: no fourth attempt", false,
     {{"", CannedEnd::reset}, {"", CannedEnd::reset}, {"", CannedEnd::reset}},
     quen_test::CannedHttpServer::ok_response("0123456789"), RetryMode::file, 0, quen_http_failure_connection, 3,
     {1, 2, 3}, kBeforeBody, ""},
    {"closed after body bytes: back to the caller", false, {{std::string(kHead10) + "01234", CannedEnd::close}},
     quen_test::CannedHttpServer::ok_response("0123456789"), RetryMode::callback, 0, quen_http_failure_connection,
     1, {}, nullptr, "01234"},
    {"closed after body bytes, the owner starts over", false, {{std::string(kHead10) + "01234", CannedEnd::close}},
     quen_test::CannedHttpServer::ok_response("0123456789"), RetryMode::callback_with_restart, 1,
     quen_http_failure_none, 2, {1}, kDuringBody, "0123456789"},
    {"404", false, {}, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", RetryMode::file, 0,
     quen_http_failure_status, 1, {}, nullptr, ""},
    {"503", false, {}, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", RetryMode::callback, 0,
     quen_http_failure_status, 1, {}, nullptr, ""},
    {"the header limit", false, {}, "HTTP/1.1 200 OK\r\nX-Long: " + std::string(5000, 'a'),
     RetryMode::callback_with_restart, 0, quen_http_failure_limit, 1, {}, nullptr, ""},
};

TEST(HttpDownloaderRetries, OnlyWhatAnotherAttemptMayCureIsTriedAgain) {
  for (const RetryCase& c : kRetryCases) {
    SCOPED_TRACE(c.name);
    // The argument says whether the server listens from the start. A late server starts at the
    // first pause.
    quen_test::CannedHttpServer server(!c.listens_late);
    // Queued in order for /f, before the lasting answer set on the next line.
    for (const AnswerOnce& answer : c.first) server.set_script_once("/f", {CannedStep{answer.bytes}}, answer.end);
    server.set_response("/f", c.then);
    asked_delays.clear();
    // Points the schedule at this case's server, or at nothing.
    listen_at_first_pause = c.listens_late ? &server : nullptr;
    TempDir dir;
    LogCapture log;
    Collector collector;
    quen_http_downloader d;
    d.reach.retry_delay = recorded_retries_without_pauses;
    // The 5000-byte header line of the last case exceeds this limit.
    d.max_header_bytes = 4096;
    if (c.mode != RetryMode::file) d.data_callback = collect_data;
    if (c.mode == RetryMode::callback_with_restart) d.restart_callback = restart_collector;
    d.callback_owner = &collector;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    const std::string dest = dir.file("out");
    EXPECT_EQ(c.mode == RetryMode::file ? d.download("127.0.0.1", "/f", dest.c_str()) : d.download("127.0.0.1", "/f"),
              c.result);
    EXPECT_EQ(d.failure, c.failure);
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(c.requests));
    EXPECT_EQ(asked_delays, c.asked);
    EXPECT_EQ(c.mode == RetryMode::file ? read_file(dest) : collector.body, c.body);
    // Each case asks at most three times, and at most two of those asks lead to a retry. Those
    // retries are the lines to count.
    const size_t retries = std::min(c.asked.size(), static_cast<size_t>(2));
    // The exact retry line, with a 0 s delay and the case's reason.
    const std::string line = "Retrying the download of 'http://127.0.0.1:" + std::to_string(server.port()) +
                             "/f' in 0 s: " + (c.reason ? c.reason : "") + ".\n";
    EXPECT_EQ(count_of(log.text(), "Retrying"), static_cast<int>(retries)) << log.text();
    EXPECT_EQ(count_of(log.text(), line), static_cast<int>(retries)) << log.text();
  }
  // Clears the global, so no pointer to a destroyed server outlives the test.
  listen_at_first_pause = nullptr;
}

}  // namespace
