// The HTTP message processor on the server side: request lines, requests
// fed as exact byte scripts, the automatic 100 and 400 answers, the
// response builders, and curl talking to a server built on the processor.

#include "quen_socket/quen_http_data_processor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "quen_socket/quen_network_socket.h"
#include "tests/quen_socket/http_recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::HttpRecorder;
typedef std::vector<std::string> Events;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HttpProcessorServer, RequestLines) {
  struct Case {
    const char* line;
    int result;
    const char* method;
    const char* host;
    const char* path;
    const char* args;
    int version;
  };
  const Case cases[] = {
      {"GET /dir/file.txt?x=1 HTTP/1.1", 1, "GET", "", "dir/file.txt", "x=1", 11},
      {"GET / HTTP/1.1", 1, "GET", "", "", "", 11},
      {"GET /a HTTP/1.1", 1, "GET", "", "a", "", 11},
      {"POST //a/b? HTTP/1.0", 1, "POST", "", "a/b", "", 10},
      {"GET http://example.org/x HTTP/1.0", 1, "GET", "example.org", "x", "", 10},
      {"GET http://example.org HTTP/1.1", 1, "GET", "example.org", "", "", 11},
      {"GET http://example.org/?q=a?b HTTP/1.1", 1, "GET", "example.org", "", "q=a?b", 11},
      {"GET http:// HTTP/1.1", 1, "GET", "", "http://", "", 11},
      {"GET a:b//c HTTP/1.1", 1, "GET", "", "a:b//c", "", 11},
      {"OPTIONS * HTTP/0.9", 1, "OPTIONS", "", "*", "", 0},
      {"GET /x JUNK", 1, "GET", "", "x", "", 20},
      {"GET /a", 0, "GET", "", "", "", 20},
      {"GET", 0, "GET", "", "", "", 20},
      {"", 0, "", "", "", "", 20},
  };
  quen_test::LogCapture log;
  for (const Case& k : cases) {
    quen_http_data_processor_oline p;
    EXPECT_EQ(k.result, p.parse_request_args(k.line)) << k.line;
    EXPECT_STREQ(k.method, p.request_method) << k.line;
    EXPECT_STREQ(k.host, p.request_host) << k.line;
    EXPECT_STREQ(k.path, p.request_path) << k.line;
    EXPECT_STREQ(k.args, p.request_args) << k.line;
    EXPECT_EQ(k.version, p.http_version) << k.line;
    EXPECT_STREQ(k.line, p.start_line.text);
  }
}

TEST(HttpProcessorServer, LongRequestFieldsAreCut) {
  quen_http_data_processor_oline p;
  const std::string method(40, 'M');
  const std::string path(300, 'p');
  ASSERT_EQ(1, p.parse_request_args((method + " /" + path + "?" + path + " HTTP/1.1").c_str()));
  EXPECT_EQ(method.substr(0, 31), p.request_method);
  EXPECT_EQ(path.substr(0, 255), p.request_path);
  EXPECT_EQ(path.substr(0, 255), p.request_args);
}

const char kContinue[] = "HTTP/1.1 100 continue\r\nContent-Length: 0\r\n\r\n";

TEST(HttpProcessorServer, RequestScripts) {
  struct Case {
    const char* name;
    std::string input;
    Events events;
    std::string sent;
  };
  const Case cases[] = {
      {"GET without body", "GET /a HTTP/1.1\r\nHost: h\r\n\r\n", {"header 0", "body"}, ""},
      {"POST gets 100 first", "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", {"header 0", "data abc", "body"},
       kContinue},
      {"PUT gets 100", "PUT /a HTTP/1.1\r\n\r\n", {"header 0", "body"}, kContinue},
      {"HTTP/1.0 POST gets no 100", "POST /a HTTP/1.0\r\nContent-Length: 1\r\n\r\nx", {"header 0", "data x", "body"},
       ""},
      {"Expect on a GET gets 100", "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", {"header 0", "body"}, kContinue},
      {"chunked request body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       {"header 0", "data abc", "body"}, kContinue},
      {"a request without length has no body", "POST / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n",
       {"header 0", "body", "header 0", "body"}, kContinue},
      {"absolute URI and the same Host", "GET http://h/x HTTP/1.1\r\nHost: h\r\n\r\n", {"header 0", "body"}, ""},
      {"folded length is unfolded", "POST / HTTP/1.1\nContent-Length:\n 3\n\nabc", {"header 0", "data abc", "body"},
       kContinue},
      {"chunked request with a trailer",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\nGET / HTTP/1.1\r\n\r\n",
       {"header 0", "data abc", "body", "header 0", "body"}, kContinue},
  };
  for (const Case& k : cases) {
    HttpRecorder r;
    EXPECT_EQ(1, r.feed(k.input)) << k.name;
    EXPECT_EQ(k.events, r.events) << k.name;
    EXPECT_EQ(k.sent, r.drain()) << k.name;
    EXPECT_EQ(0, r.processor.client_mode) << k.name;
  }
}

TEST(HttpProcessorServer, ResponseInServerModeFails) {
  HttpRecorder r;
  EXPECT_EQ(-1, r.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_TRUE(r.events.empty());
}

TEST(HttpProcessorServer, BadHeaderLineGets400ThenClose) {
  const char* const bad_lines[] = {
      "Expect: nonsense\r\n", "Content-Length: x\r\n", "Content-Length: 2147483648\r\n", "Host:\r\n",
      "Connection:\r\n",      "Transfer-Encoding:\r\n", "Content-Type:\r\n",
  };
  quen_test::LogCapture log;
  for (const char* bad : bad_lines) {
    HttpRecorder r;
    EXPECT_EQ(0, r.feed(std::string("GET / HTTP/1.1\r\n") + bad + "Host: h\r\n\r\n")) << bad;
    EXPECT_EQ(1, r.feed("more input is swallowed")) << bad;
    EXPECT_TRUE(r.events.empty()) << bad;
    EXPECT_EQ("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", r.drain()) << bad;
    EXPECT_EQ(Events{"close"}, r.events) << bad;
    EXPECT_EQ(1, r.processor.failed) << bad;
    EXPECT_EQ(-1, r.feed("x")) << bad;
  }
}

TEST(HttpProcessorServer, HeaderPastTheCapGets400) {
  HttpRecorder r;
  r.processor.max_rx_header_bytes = 1000;
  EXPECT_EQ(0, r.feed("GET / HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(1000, 'f') + "\r\n\r\n"));
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", r.drain());
}

TEST(HttpProcessorServer, MalformedStartLineLineEndFoldOrHostGets400) {
  const char* const requests[] = {
      "NONSENSE\r\n\r\n",
      "GET /only-two\r\n\r\n",
      "GET http://a/x HTTP/1.1\r\nHost: b\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
      "GET / HTTP/1.1\r\n Host: folded onto the request line\r\n\r\n",
      "GET / HTTP/1.1\rHost: a\r\n\r\n",
  };
  for (const char* request : requests) {
    HttpRecorder r;
    EXPECT_EQ(0, r.feed(request)) << request;
    EXPECT_TRUE(contains(r.drain(), " 400 Bad Request\r\n")) << request;
  }
}

// "Connection: close" in a request closes only after the answer, even when
// the header arrives in pieces and the owner polls in between.
TEST(HttpProcessorServer, CloseRequestedWaitsForTheAnswer) {
  HttpRecorder r;
  EXPECT_EQ(1, r.feed("GET / HTTP/1.1\r\nConnection: close\r\n"));
  EXPECT_EQ("", r.drain());
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(1, r.feed("\r\n"));
  r.tx_body = "ok";
  ASSERT_EQ(1, r.processor.send_response(200, quen_http_content_text_plain, 2, "OK"));
  EXPECT_EQ(
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
      r.drain());
  EXPECT_EQ((Events{"header 0", "body", "close"}), r.events);
}

TEST(HttpProcessorServer, FixedResponses) {
  struct Case {
    const char* name;
    int (*send)(quen_http_data_processor_oline*);
    int force_http10;
    std::string expected;
  };
  const Case cases[] = {
      {"100", [](quen_http_data_processor_oline* p) { return p->send_response_100_continue(); }, 0, kContinue},
      {"100 in HTTP/1.0", [](quen_http_data_processor_oline* p) { return p->send_response_100_continue(); }, 1,
       "HTTP/1.0 100 continue\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"301", [](quen_http_data_processor_oline* p) { return p->send_response_301_moved_permanently("/new"); }, 0,
       "HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n"},
      {"301 location cannot end its line",
       [](quen_http_data_processor_oline* p) { return p->send_response_301_moved_permanently("/a\r\nX: y"); }, 0,
       "HTTP/1.1 301 Moved Permanently\r\nLocation: /a  X: y\r\nContent-Length: 0\r\n\r\n"},
      {"400 empty reason", [](quen_http_data_processor_oline* p) { return p->send_response_400_bad_request(""); }, 0,
       "HTTP/1.1 400 Bad request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"400 null reason", [](quen_http_data_processor_oline* p) { return p->send_response_400_bad_request(nullptr); },
       0, "HTTP/1.1 400 Bad request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"400 own reason", [](quen_http_data_processor_oline* p) { return p->send_response_400_bad_request("Nope"); }, 0,
       "HTTP/1.1 400 Nope\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"413", [](quen_http_data_processor_oline* p) { return p->send_response_413_content_too_large(nullptr); }, 0,
       "HTTP/1.1 413 Content Body Too Large\r\nContent-Length: 0\r\n\r\n"},
      {"413 own reason", [](quen_http_data_processor_oline* p) { return p->send_response_413_content_too_large("Big"); },
       0, "HTTP/1.1 413 Big\r\nContent-Length: 0\r\n\r\n"},
      {"415", [](quen_http_data_processor_oline* p) { return p->send_response_415_bad_content_type(""); }, 0,
       "HTTP/1.1 415 Content Body in Unsupported Format\r\nContent-Length: 0\r\n\r\n"},
      {"501", [](quen_http_data_processor_oline* p) { return p->send_response_501_unimplemented(); }, 0,
       "HTTP/1.1 501 Unimplemented\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& k : cases) {
    HttpRecorder r;
    r.processor.force_http10 = k.force_http10;
    r.processor.create_outgoing_cookie("not", "sent", "", 1, 0);  // fixed answers carry no cookies
    EXPECT_EQ(1, k.send(&r.processor)) << k.name;
    EXPECT_EQ(k.expected, r.drain()) << k.name;
  }
}

TEST(HttpProcessorServer, SendResponse) {
  struct Case {
    const char* name;
    std::string request;
    int length;
    const char* reason;
    std::string expected;
    Events events;
  };
  const std::string type = "Content-Type: text/plain; charset=utf-8\r\n";
  const std::string cookie = "Set-Cookie: session=abc; Domain=; Path=/; Max-Age=300; HttpOnly; Secure\r\n";
  const Case cases[] = {
      {"with body and cookie", "GET /x HTTP/1.1\r\n\r\n", 5, "OK",
       "HTTP/1.1 200 OK\r\n" + type + "Content-Length: 5\r\n" + cookie + "\r\nhello", {"header 0", "body"}},
      {"HEAD announces the length only", "HEAD /x HTTP/1.1\r\n\r\n", 5, "OK",
       "HTTP/1.1 200 OK\r\n" + type + "Content-Length: 5\r\n" + cookie + "\r\n", {"header 0", "body"}},
      {"null reason", "GET /x HTTP/1.1\r\n\r\n", 0, nullptr,
       "HTTP/1.1 200 (null)\r\n" + type + "Content-Length: 0\r\n" + cookie + "\r\n", {"header 0", "body"}},
      {"HTTP/1.0 request closes", "GET /x HTTP/1.0\r\n\r\n", 5, "OK",
       "HTTP/1.1 200 OK\r\n" + type + "Content-Length: 5\r\nConnection: close\r\n" + cookie + "\r\nhello",
       {"header 0", "body", "close"}},
      {"length not announced closes", "GET /x HTTP/1.1\r\n\r\n", -1, "OK",
       "HTTP/1.1 200 OK\r\n" + type + "Connection: close\r\n" + cookie + "\r\nhello", {"header 0", "body", "close"}},
  };
  for (const Case& k : cases) {
    HttpRecorder r;
    r.processor.create_outgoing_cookie("session", "abc", nullptr, 300, 1);
    ASSERT_EQ(1, r.feed(k.request)) << k.name;
    r.tx_body = "hello";
    EXPECT_EQ(1, r.processor.send_response(200, quen_http_content_text_plain, k.length, k.reason)) << k.name;
    EXPECT_EQ(k.expected, r.drain()) << k.name;
    EXPECT_EQ(k.events, r.events) << k.name;
  }
}

// A body of unannounced length ends the connection, but only once the
// owner's data has ended, not whenever the queue runs dry.
TEST(HttpProcessorServer, UnannouncedBodyClosesAfterItsEnd) {
  HttpRecorder r;
  ASSERT_EQ(1, r.feed("GET /x HTTP/1.1\r\n\r\n"));
  r.tx_end = 0;
  r.tx_body = "part";
  ASSERT_EQ(1, r.processor.send_response(200, quen_http_content_text_plain, -1, "OK"));
  EXPECT_TRUE(contains(r.drain(), "\r\n\r\npart"));
  EXPECT_EQ("", r.drain());
  EXPECT_EQ((Events{"header 0", "body"}), r.events);
  r.tx_end = -1;
  EXPECT_EQ("", r.drain());
  EXPECT_EQ((Events{"header 0", "body", "close"}), r.events);
}

// --- curl against a server built on the processor -------------------------

// Answers one connection at a time on a loopback port:
//   /hello    200, "hello", a Set-Cookie line
//   /chunked  200, a chunked body of unannounced length
//   /echo     200, the request body
//   others    404
class ProcessorServer {
 public:
  ProcessorServer() {
    listener_.open(AF_INET, SOCK_STREAM, 0);
    listener_.set_reuse_port_mode();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_.bind_port(reinterpret_cast<sockaddr*>(&address), sizeof address) != 1 || listener_.listen(3) != 1 ||
        getsockname(listener_.descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ProcessorServer() {
    ::shutdown(listener_.descriptor, SHUT_RDWR);  // ends a waiting accept
    if (thread_.joinable()) thread_.join();
    listener_.close();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  struct Site {
    typedef quen_http_data_processor<Site> Processor;
    Processor processor;
    std::string request_body;
    std::string answer;
    size_t answered = 0;
    bool closed = false;

    Site() { quen_test::install_http_callbacks(processor, this); }
    static void on_close(Processor*, Site* s) { s->closed = true; }
    static int on_message(Processor*, Site*) { return 1; }
    static int on_data(Processor*, Site* s, const char* bytes, int count) {
      s->request_body.append(bytes, count);
      return 1;
    }
    static int on_body(Processor* p, Site* s) {
      const std::string path = p->request_path;
      s->answered = 0;
      if (path == "hello") {
        p->create_outgoing_cookie("session", "abc123", "", 60, 0);
        s->answer = "hello";
        p->send_response(200, quen_http_content_text_plain, 5, "OK");
      } else if (path == "chunked") {
        p->allow_chunked_send = 1;
        s->answer = "chunk one, chunk two";
        p->send_response(200, quen_http_content_text_plain, -1, "OK");
      } else if (path == "echo") {
        s->answer = s->request_body;
        p->send_response(200, quen_http_content_octet_stream, static_cast<int>(s->answer.size()), "OK");
      } else {
        s->answer.clear();
        p->send_response(404, quen_http_content_text_plain, 0, "Not Found");
      }
      s->request_body.clear();
      return 1;
    }
    // Hands out the answer in pieces of up to 7 bytes (several chunks).
    static int on_tx_data(Processor*, Site* s, char* buffer, int maximum) {
      size_t n = s->answer.size() - s->answered;
      if (n == 0) return -1;
      if (n > 7) n = 7;
      if (n > static_cast<size_t>(maximum)) n = maximum;
      s->answer.copy(buffer, n, s->answered);
      s->answered += n;
      return static_cast<int>(n);
    }
  };

  void run() {
    while (true) {
      quen_network_socket connection;
      if (listener_.accept(connection, nullptr, nullptr) != 1) return;
      serve(connection);
      connection.close();
    }
  }

  static bool write_all(quen_network_socket& connection, const char* bytes, int count) {
    while (count > 0) {
      const int n = connection.write(bytes, count);
      if (n <= 0) return false;
      bytes += n;
      count -= n;
    }
    return true;
  }

  static void serve(quen_network_socket& connection) {
    Site site;
    char in[4096];
    char out[4096];
    while (!site.closed) {
      const int n = connection.read(in, sizeof in);
      if (n <= 0) {
        site.processor.indicate_connection_closed();
        break;
      }
      if (site.processor.process_rx_data_block(in, n) < 0) break;
      int k;
      while ((k = site.processor.get_tx_data_block(out, sizeof out)) > 0) {
        if (!write_all(connection, out, k)) return;
      }
      if (k < 0) break;
    }
    // End our side, then let the peer finish, so that it reads all we sent.
    ::shutdown(connection.descriptor, SHUT_WR);
    while (connection.read(in, sizeof in) > 0) {
    }
  }

  quen_network_socket listener_;
  int port_ = 0;
  std::thread thread_;
};

class CurlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(0, server_.port()); }

  // Runs curl with args; its exit status, output in *output.
  int curl(std::vector<std::string> args, std::string* output, bool with_stderr = false) {
    args.insert(args.begin(), {"curl", "-sS", "--max-time", "60"});
    return quen_test::run_command(args, output, with_stderr);
  }

  ProcessorServer server_;
};

TEST_F(CurlTest, GetWithCookie) {
  quen_test::TempDir dir;
  const std::string jar = dir.file("cookies.txt");
  std::string out;
  ASSERT_EQ(0, curl({"-i", "-c", jar, server_.url("/hello")}, &out)) << out;
  EXPECT_EQ(0u, out.find("HTTP/1.1 200 OK\r\n")) << out;
  EXPECT_TRUE(contains(out, "\r\nContent-Type: text/plain; charset=utf-8\r\n")) << out;
  EXPECT_TRUE(contains(out, "\r\nContent-Length: 5\r\n")) << out;
  EXPECT_TRUE(contains(out, "\r\nSet-Cookie: session=abc123; Domain=; Path=/; Max-Age=60; HttpOnly\r\n")) << out;
  EXPECT_EQ("\r\n\r\nhello", out.substr(out.size() - 9)) << out;
  EXPECT_TRUE(contains(quen_test::read_file(jar), "\tsession\tabc123")) << quen_test::read_file(jar);
}

TEST_F(CurlTest, ChunkedBody) {
  std::string out;
  ASSERT_EQ(0, curl({"-i", server_.url("/chunked")}, &out)) << out;
  EXPECT_TRUE(contains(out, "\r\nTransfer-Encoding: chunked\r\n")) << out;
  EXPECT_TRUE(contains(out, "\r\nConnection: close\r\n")) << out;
  EXPECT_EQ("\r\n\r\nchunk one, chunk two", out.substr(out.size() - 24)) << out;
}

TEST_F(CurlTest, Head) {
  std::string out;
  ASSERT_EQ(0, curl({"-I", server_.url("/hello")}, &out)) << out;
  EXPECT_EQ(0u, out.find("HTTP/1.1 200 OK\r\n")) << out;
  EXPECT_TRUE(contains(out, "\r\nContent-Length: 5\r\n")) << out;
  EXPECT_FALSE(contains(out, "hello")) << out;
}

TEST_F(CurlTest, PostGets100ThenTheEcho) {
  std::string out;
  ASSERT_EQ(0, curl({"-v", "-H", "Expect: 100-continue", "--data-binary", "posted bytes", server_.url("/echo")}, &out,
                    true))
      << out;
  EXPECT_TRUE(contains(out, "< HTTP/1.1 100 continue")) << out;
  EXPECT_TRUE(contains(out, "< HTTP/1.1 200 OK")) << out;
  EXPECT_TRUE(contains(out, "posted bytes")) << out;
}

TEST_F(CurlTest, BadHeaderLineGets400) {
  std::string out;
  ASSERT_EQ(0, curl({"-i", "-H", "Expect: nonsense", server_.url("/hello")}, &out)) << out;
  EXPECT_EQ("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", out);
}

TEST_F(CurlTest, TwoRequestsOnOneConnection) {
  std::string out;
  ASSERT_EQ(0, curl({"-w", "[%{num_connects}]", server_.url("/hello"), server_.url("/nothing"), server_.url("/hello")},
                    &out))
      << out;
  EXPECT_EQ("hello[1][0]hello[0]", out);
}

}  // namespace
