// The downloader's way to the server and its patience: through a real
// proxy (tinyproxy) to nginx over plain HTTP and over HTTPS, past it for
// the hosts no_proxy names, with credentials that never reach the log;
// scripted proxies that refuse or misbehave; servers that ask to be asked
// again later; and the jittered pauses before retries.

#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_ssl.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/retry_pauses.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tinyproxy_server.h"

namespace {

using quen_test::CannedHttpServer;
using quen_test::CannedStep;
using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

quen_http_proxy_settings settings_of(const std::map<std::string, std::string>& values) {
  quen_http_proxy_settings settings;
  settings.read([values](const char* name) {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  });
  return settings;
}

int no_retries(int) { return -1; }

// nginx over plain HTTP and over HTTPS (a certificate for 127.0.0.1 from an
// authority the process trusts), serving one file, and tinyproxy twice:
// open, and asking for credentials.
class HttpDownloaderProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempDir;
    tree_->write("files/client.bin", std::string(300000, 'c'));
    certificates_ = new quen_test::TestCertificates;
    plain_ = new quen_test::NginxServer;
    secure_ = new quen_test::NginxServer;
    open_proxy_ = new quen_test::TinyproxyServer;
    guarded_proxy_ = new quen_test::TinyproxyServer;
    if (!certificates_->make("IP:127.0.0.1")) return;
    quen_ssl_set_rsa_chain_file(certificates_->ca_file().c_str());
    if (quen_ssl_startup() != 1) return;
    plain_->start(tree_->path(), "location /moved { return 302 /files/client.bin; }");
    secure_->start_tls(tree_->path(), certificates_->cert_file(), certificates_->key_file());
    open_proxy_->start();
    guarded_proxy_->start("alice", "s3cret-42");
  }
  static void TearDownTestSuite() {
    quen_ssl_set_rsa_chain_file(nullptr);
    delete guarded_proxy_;
    delete open_proxy_;
    delete secure_;
    delete plain_;
    delete certificates_;
    delete tree_;
  }
  void SetUp() override {
    ASSERT_NE(plain_->port(), 0);
    ASSERT_NE(secure_->port(), 0);
    ASSERT_NE(open_proxy_->port(), 0);
    ASSERT_NE(guarded_proxy_->port(), 0);
  }

  // Downloads path from the plain or secure nginx with settings; the body
  // lands in body.
  static int fetch(const quen_http_proxy_settings& settings, bool tls, const char* path, std::string* body) {
    TempDir out;
    quen_http_downloader d;
    d.reach.proxies = &settings;
    d.reach.retry_delay = no_retries;
    const int port = tls ? secure_->port() : plain_->port();
    if (!d.set_connection("127.0.0.1", port, tls ? 1 : 0)) return 0;
    int result = d.download("127.0.0.1", path, out.file("f").c_str());
    *body = read_file(out.file("f"));
    return result;
  }

  static TempDir* tree_;
  static quen_test::TestCertificates* certificates_;
  static quen_test::NginxServer* plain_;
  static quen_test::NginxServer* secure_;
  static quen_test::TinyproxyServer* open_proxy_;
  static quen_test::TinyproxyServer* guarded_proxy_;
};

TempDir* HttpDownloaderProxy::tree_ = nullptr;
quen_test::TestCertificates* HttpDownloaderProxy::certificates_ = nullptr;
quen_test::NginxServer* HttpDownloaderProxy::plain_ = nullptr;
quen_test::NginxServer* HttpDownloaderProxy::secure_ = nullptr;
quen_test::TinyproxyServer* HttpDownloaderProxy::open_proxy_ = nullptr;
quen_test::TinyproxyServer* HttpDownloaderProxy::guarded_proxy_ = nullptr;

TEST_F(HttpDownloaderProxy, PlainAndSecureDownloadsGoThroughTheProxyOrPastItAsNoProxySays) {
  struct Case {
    const char* name;
    bool tls;
    const char* no_proxy;
    const char* path;
    bool through_proxy;
  };
  const Case cases[] = {
      {"plain", false, "", "/files/client.bin", true},
      {"plain, redirected on", false, "", "/moved", true},
      {"secure", true, "", "/files/client.bin", true},
      {"plain, past the proxy", false, "example.com, 127.0.0.0/8", "/files/client.bin", false},
      {"secure, past the proxy", true, "127.0.0.1", "/files/client.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string proxy_log_before = open_proxy_->log();
    quen_http_proxy_settings settings = settings_of(
        {{"http_proxy", open_proxy_->url()}, {"https_proxy", open_proxy_->url()}, {"no_proxy", c.no_proxy}});
    LogCapture log;
    std::string body;
    EXPECT_EQ(fetch(settings, c.tls, c.path, &body), 1) << log.text();
    EXPECT_TRUE(body == std::string(300000, 'c'));
    const std::string proxy_log = open_proxy_->log().substr(proxy_log_before.size());
    const int port = c.tls ? secure_->port() : plain_->port();
    const std::string seen = c.tls ? "CONNECT 127.0.0.1:" + std::to_string(port)
                                   : "GET http://127.0.0.1:" + std::to_string(port) + "/files/client.bin";
    EXPECT_EQ(count_of(proxy_log, seen), c.through_proxy ? 1 : 0) << proxy_log;
    EXPECT_EQ(count_of(proxy_log, "GET http://127.0.0.1:" + std::to_string(port) + "/moved"),
              strcmp(c.path, "/moved") == 0 ? 1 : 0);
  }
}

TEST_F(HttpDownloaderProxy, CredentialsOpenTheProxyAndNeverReachTheLog) {
  struct Case {
    const char* name;
    std::string proxy;
    bool tls;
    int result;
    int status;  // tinyproxy's refusal
  };
  const std::string port = std::to_string(guarded_proxy_->port());
  const Case cases[] = {
      {"plain", "http://alice:s3cret%2D42@127.0.0.1:" + port, false, 1, 0},
      {"secure", "alice:s3cret%2D42@127.0.0.1:" + port, true, 1, 0},
      {"plain, none", "http://127.0.0.1:" + port, false, 0, 407},
      {"secure, wrong password", "http://alice:wrong%2Dpass@127.0.0.1:" + port, true, 0, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_http_proxy_settings settings = settings_of({{"http_proxy", c.proxy}, {"https_proxy", c.proxy}});
    LogCapture log;
    std::string body;
    EXPECT_EQ(fetch(settings, c.tls, "/files/client.bin", &body), c.result);
    const std::string text = log.text();
    for (const char* secret : {"alice", "s3cret", "wrong", "%2D", "YWxpY2"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    if (c.result) continue;
    const int server = c.tls ? secure_->port() : plain_->port();
    EXPECT_EQ(count_of(text, "The proxy http://127.0.0.1:" + port + " refused the download of '" +
                                 (c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(server) +
                                 "/files/client.bin': HTTP status " + std::to_string(c.status) + " ("),
              1)
        << text;
  }
}

TEST(HttpDownloaderScriptedProxy, RefusalsAndBadAnswersEndTheDownloadInOneLine) {
  struct Case {
    const char* name;
    bool tls;
    std::string answer;
    quen_http_failure failure;
    const char* line;
  };
  const Case cases[] = {
      {"407 to CONNECT", true, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
       quen_http_failure_status, "refused the download of 'https://127.0.0.1:PORT/f': HTTP status 407 (Proxy "
                                 "Authentication Required)."},
      {"403 to CONNECT", true, "HTTP/1.0 403 Forbidden\r\n\r\n", quen_http_failure_status,
       "refused the download of 'https://127.0.0.1:PORT/f': HTTP status 403 (Forbidden)."},
      {"502 to CONNECT", true, "HTTP/1.1 502 Bad Gateway\r\n\r\n", quen_http_failure_status,
       "refused the download of 'https://127.0.0.1:PORT/f': HTTP status 502 (Bad Gateway)."},
      {"403 to a request", false, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", quen_http_failure_status,
       "refused the download of 'http://127.0.0.1:PORT/f': HTTP status 403 (Forbidden)."},
      {"502 to a request", false, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", quen_http_failure_status,
       "refused the download of 'http://127.0.0.1:PORT/f': HTTP status 502 (Bad Gateway)."},
      {"bytes before the tunnel", true, "HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\n", quen_http_failure_response,
       "gave an answer to CONNECT that is not understood."},
      {"not HTTP", true, "SSH-2.0-OpenSSH_9.2\r\n\r\n", quen_http_failure_response,
       "gave an answer to CONNECT that is not understood."},
      {"endless header", true, "HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'x'), quen_http_failure_limit,
       "answered with a header of more than 4096 bytes (the header limit)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedHttpServer proxy;
    const int server_port = quen_test::pick_free_port();
    const std::string authority = "127.0.0.1:" + std::to_string(server_port);
    proxy.set_response(c.tls ? authority : "http://" + authority + "/f", c.answer);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    quen_http_proxy_settings settings = settings_of({{"http_proxy", proxy_url}, {"https_proxy", proxy_url}});
    quen_test::InstantEnv env;
    LogCapture log;
    TempDir out;
    quen_http_downloader d;
    d.reach.proxies = &settings;
    d.reach.env = &env;
    d.max_header_bytes = 4096;
    ASSERT_EQ(d.set_connection("127.0.0.1", server_port, c.tls ? 1 : 0), 1);
    EXPECT_EQ(d.download("127.0.0.1", "/f", out.file("f").c_str()), 0);
    EXPECT_EQ(d.failure, c.failure);
    EXPECT_EQ(proxy.requests().size(), 1u);
    std::string line = c.line;
    const size_t port_at = line.find("PORT");
    if (port_at != std::string::npos) line.replace(port_at, 4, std::to_string(server_port));
    EXPECT_EQ(count_of(log.text(), "proxy " + proxy_url + " " + line), 1) << log.text();
    EXPECT_EQ(env.pauses(), 0);
  }
}

TEST(HttpDownloaderScriptedProxy, AProxySettingThatCannotBeUsedSendsNothing) {
  CannedHttpServer server;
  server.set_response("/f", CannedHttpServer::ok_response("body"));
  quen_http_proxy_settings settings = settings_of({{"http_proxy", "socks5://alice:secret@127.0.0.1:1"}});
  LogCapture log;
  quen_http_downloader d;
  d.reach.proxies = &settings;
  d.reach.retry_delay = no_retries;
  TempDir out;
  ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
  EXPECT_EQ(d.download("127.0.0.1", "/f", out.file("f").c_str()), 0);
  EXPECT_EQ(d.failure, quen_http_failure_local);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(log.text(), "Not downloading 'http://127.0.0.1:" + std::to_string(server.port()) +
                            "/f': its proxy setting is a socks5:// proxy (only http:// proxies are supported).\n");
}

TEST(HttpDownloaderPatience, BusyServersAreAskedAgainWithinTheRunsBudget) {
  const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\nContent-Length: 0\r\n\r\n";
  const std::string dated = "HTTP/1.1 429 Too Many Requests\r\nRetry-After: Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                            "Content-Length: 0\r\n\r\n";
  const std::string ok = CannedHttpServer::ok_response("body");
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    bool with_budget;
    long long budget_ms;
    bool highest;
    int result;
    size_t requests;
    long long paused_ms;
    long long left_ms;
    int patience_lines;  // retries announced, and a last one giving up
  };
  const Case cases[] = {
      {"asks once, least share", {busy, ok}, true, 30000, false, 1, 2, 2000, 28000, 1},
      {"asks once, whole share", {busy, ok}, true, 30000, true, 1, 2, 4000, 26000, 1},
      {"a date passed: one second", {dated, ok}, true, 30000, true, 1, 2, 2000, 28000, 1},
      {"asks for ever", {busy}, true, 30000, true, 0, 8, 28000, 2000, 8},
      {"more than the budget", {busy, ok}, true, 3000, true, 0, 1, 0, 3000, 1},
      {"no budget", {busy, ok}, false, 0, true, 0, 1, 0, 0, 0},
      {"503 without Retry-After", {"HTTP/1.1 503 x\r\nContent-Length: 0\r\n\r\n", ok}, true, 30000, true, 0, 1, 0,
       30000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedHttpServer server;
    server.set_responses("/f", c.answers);
    quen_test::ChosenRandomEnv env(c.highest);
    quen_retry_budget budget(c.budget_ms);
    LogCapture log;
    quen_http_downloader d;
    d.reach.env = &env;
    if (c.with_budget) d.reach.retry_budget = &budget;
    TempDir out;
    ASSERT_EQ(d.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(d.download("127.0.0.1", "/f", out.file("f").c_str()), c.result);
    EXPECT_EQ(server.requests().size(), c.requests);
    EXPECT_EQ(env.paused_ms(), c.paused_ms);
    if (c.with_budget) {
      EXPECT_EQ(budget.left_ms(), c.left_ms);
    }
    EXPECT_EQ(count_of(log.text(), "of patience"), c.patience_lines) << log.text();
  }
}

TEST(HttpDownloaderPatience, PausesBeforeRetriesSpreadUpToTwiceTheSchedule) {
  const int port = quen_test::pick_free_port();  // nobody listens
  for (bool highest : {false, true}) {
    quen_test::ChosenRandomEnv env(highest);
    LogCapture log;
    quen_http_downloader d;
    d.reach.env = &env;
    ASSERT_EQ(d.set_connection("127.0.0.1", port, 0), 1);
    EXPECT_EQ(d.download("127.0.0.1", "/f", "/dev/null"), 0);
    EXPECT_EQ(env.pauses(), 2);
    EXPECT_EQ(env.paused_ms(), highest ? 2000 + 6000 : 0);
    EXPECT_EQ(count_of(log.text(), highest ? "in 2 s: the server could not be reached" : "in 0 s: the server"),
              highest ? 1 : 2)
        << log.text();
    if (highest) {
      EXPECT_EQ(count_of(log.text(), "in 6 s: the server could not be reached"), 1) << log.text();
    }
  }
}

}  // namespace
