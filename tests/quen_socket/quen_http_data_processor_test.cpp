// The HTTP message processor on the client side: responses fed as exact
// byte scripts (in one block, and split at every byte boundary), with or
// without the end of the connection after them, the requests it builds and
// its outgoing bodies.

#include "quen_socket/quen_http_data_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quen_socket/http_recorder.h"
#include "tests/support/log_capture.h"

namespace {

using quen_test::HttpRecorder;
typedef std::vector<std::string> Events;

// A recorder whose processor has sent one request per word of methods
// (GET or HEAD), in their order.
struct Client : HttpRecorder {
  explicit Client(const std::string& methods = "GET") {
    for (size_t at = 0; at < methods.size(); at += 4) {
      if (methods.compare(at, 4, "HEAD") == 0) {
        processor.start_http_HEAD("h", "/");
        ++at;
      } else {
        processor.start_http_GET("h", "/");
      }
    }
    drain();
  }
};

// Feeds input in pieces ending at the given offsets (and at the end).
// Returns -1 as soon as a piece fails, else 1.
int feed_pieces(HttpRecorder& r, const std::string& input, const std::vector<size_t>& cuts) {
  size_t start = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(input.size());
  for (size_t end : ends) {
    if (end == start) continue;
    if (r.feed(input.substr(start, end - start)) < 0) return -1;
    start = end;
  }
  return 1;
}

struct ResponseScript {
  const char* name;
  const char* method;  // of each request sent before the input
  std::string input;
  int result;
  Events events;  // after the input, and after the close when closed
  bool closed = false;  // the connection ends (reported twice) after the input
};

const std::string kChunkedHello = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n";

const ResponseScript kResponses[] = {
    {"fixed length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, {"header 200", "data hello", "body"}},
    {"fixed length, connection close", "GET", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi", 1,
     {"header 200", "data hi", "body", "close"}},
    {"chunked, close, final empty line skipped", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 1,
     {"header 200", "data hello", "body", "close"}},
    {"chunks with an extension", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;name=x\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", 1,
     {"header 200", "data hello", "body"}},
    {"upper-case hex chunk size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
     1, {"header 200", "data 0123456789", "body"}},
    {"bare LF line ends", "GET", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 1, {"header 200", "data hi", "body"}},
    {"the same length twice", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi", 1,
     {"header 200", "data hi", "body"}},
    {"two lengths that disagree", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi", -1,
     {}},
    {"bare LF ends the header at its empty line", "GET", "HTTP/1.1 204 No Content\nX-A: 1\n\n", 1,
     {"header 204", "body"}},
    {"LF CR is no line end: a CR without LF", "GET", "HTTP/1.1 200 OK\n\rContent-Length: 2\n\r\n\rhi", -1, {}},
    {"CR without LF in a field line", "GET", "HTTP/1.1 200 OK\r\nX-A: 1\rContent-Length: 0\r\n\r\n", -1, {}},
    {"NUL in a field line", "GET", std::string("HTTP/1.1 200 OK\r\nContent-Length: 1") + '\0' + " 0\r\n\r\n", -1, {}},
    {"two messages with an extra line end", "GET GET",
     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nb", 1,
     {"header 200", "data a", "body", "header 201", "data b", "body"}},
    {"interim 100 before the response", "GET",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 1, {"header 200", "body"}},
    {"interim responses with fields are dropped whole", "GET",
     "HTTP/1.1 100 Continue\nContent-Length: 5\n\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n"
     "Connection: close\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi",
     1, {"header 200", "data hi", "body"}},
    {"101 is refused", "GET", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", -1, {}},
    {"204 has no body", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 1, {"header 204", "body"}},
    {"304 has no body", "GET", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", 1,
     {"header 304", "body"}},
    {"HEAD response announces a length but has no body", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 1,
     {"header 200", "body"}},
    {"no length: the body runs on", "GET", "HTTP/1.1 200 OK\r\n\r\nabc\r\ndef", 1, {"header 200", "data abc\r\ndef"}},
    {"no length: the close ends the body", "GET", "HTTP/1.1 200 OK\r\n\r\nabc", 1, {"header 200", "data abc", "body"},
     true},
    {"no length: the close ends an empty body", "GET", "HTTP/1.1 200 OK\r\n\r\n", 1, {"header 200", "body"}, true},
    {"fixed length cut short by the close", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 1,
     {"header 200", "data abc"}, true},
    {"chunked body cut short by the close", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 1,
     {"header 200", "data ab"}, true},
    {"trailer cut short by the close", "GET", kChunkedHello + "0\r\nX-Checksum: abc\r\n", 1,
     {"header 200", "data hello"}, true},
    {"close inside the header", "GET", "HTTP/1.1 200 OK\r\nContent-Len", 1, {}, true},
    {"trailer fields are dropped", "GET GET",
     kChunkedHello + "0\r\nX-Checksum: abc\r\nX-Other: 1\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 1,
     {"header 200", "data hello", "body", "header 204", "body"}},
    {"trailer with bare LF line ends", "GET", kChunkedHello + "0\nX-Checksum: abc\n\n", 1,
     {"header 200", "data hello", "body"}},
    {"CR without LF in a trailer", "GET", kChunkedHello + "0\r\nX-Checksum: a\rbc\r\n\r\n", -1,
     {"header 200", "data hello"}},
    {"Connection: close ends the reading", "GET",
     "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb",
     1, {"header 200", "data a", "body", "close"}},
    {"HTTP/1.0 without keep-alive ends the reading", "GET",
     "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nb", 1,
     {"header 200", "data a", "body", "close"}},
    {"HTTP/1.0 with keep-alive goes on", "GET GET",
     "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\naHTTP/1.0 200 OK\r\n"
     "Connection: Keep-Alive\r\nContent-Length: 1\r\n\r\nb",
     1, {"header 200", "data a", "body", "header 200", "data b", "body"}},
    {"folded Content-Length is unfolded", "GET", "HTTP/1.1 200 OK\r\nContent-Length:\r\n \t 2\r\n\r\nhi", 1,
     {"header 200", "data hi", "body"}},
    {"folded Connection is unfolded", "GET",
     "HTTP/1.1 200 OK\nConnection: keep-alive,\n\tclose\nContent-Length: 2\n\nhi", 1,
     {"header 200", "data hi", "body", "close"}},
    {"folded Content-Length is taken whole", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n 0\r\n\r\n", -1, {}},
    {"fold after the start line", "GET", "HTTP/1.1 200 OK\r\n Content-Length: 0\r\n\r\n", -1, {}},
    {"a coding not asked for under chunked", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", -1, {}},
    {"chunked in two lines, a coding not asked for first", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", -1, {}},
    {"a coding list too long to hold, chunked where it would be cut", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked" + std::string(248, ' ') + ",gzip\r\n\r\n0\r\n\r\n", -1, {}},
    {"chunked twice", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", -1, {}},
    {"a second response with one request sent", "GET",
     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb", -1,
     {"header 200", "data a", "body"}},
    {"a line end after the only response", "GET", "HTTP/1.1 204 No Content\r\n\r\n\r\n", -1,
     {"header 204", "body"}},
    {"two requests, three responses", "GET GET",
     "HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", -1,
     {"header 204", "body", "header 204", "body"}},
    {"identity coding goes by the length", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 2\r\n\r\nhi", 1,
     {"header 200", "data hi", "body"}},
    {"bad Content-Type line only lost", "GET", "HTTP/1.1 200 OK\r\nContent-Type:\r\nContent-Length: 2\r\n\r\nhi", 1,
     {"header 200", "data hi", "body"}},
    {"largest Content-Length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nab", 1,
     {"header 200", "data ab"}},
    {"largest chunk size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nab", 1,
     {"header 200", "data ab"}},
    {"empty reason", "GET", "HTTP/1.1 200 \r\nContent-Length: 0\r\n\r\n", 1, {"header 200", "body"}},
    {"no blank after the status", "GET", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 1, {"header 200", "body"}},
    {"status 0", "GET", "HTTP/1.1 0 Zero\r\n\r\n", -1, {}},
    {"status of two digits", "GET", "HTTP/1.1 20 OK\r\n\r\n", -1, {}},
    {"status of four digits", "GET", "HTTP/1.1 2000 OK\r\n\r\n", -1, {}},
    {"status with a leading zero", "GET", "HTTP/1.1 099 Low\r\n\r\n", -1, {}},
    {"status run into the reason", "GET", "HTTP/1.1 200OK\r\n\r\n", -1, {}},
    {"status beyond int", "GET", "HTTP/1.1 4294967496 Big\r\n\r\n", -1, {}},
    {"negative Content-Length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, {}},
    {"Content-Length beyond int", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nab", -1, {}},
    {"Content-Length far beyond int", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -1, {}},
    {"Content-Length not a number", "GET", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -1, {}},
    {"Content-Length with text after the digits", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\nhi", -1, {}},
    {"Content-Length with a sign", "GET", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nhi", -1, {}},
    {"chunk size with leading zeros and a blank", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0005 ;a=b\r\nhello\r\n0000\r\n\r\n", 1,
     {"header 200", "data hello", "body"}},
    {"chunk size with a 0x prefix", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello", -1,
     {"header 200"}},
    {"chunk size after a blank", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n 5\r\nhello", -1,
     {"header 200"}},
    {"CR without LF after chunk data", "GET", kChunkedHello.substr(0, kChunkedHello.size() - 1) + "0\r\n\r\n", -1,
     {"header 200", "data hello"}},
    {"chunk size beyond int", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nab", -1,
     {"header 200"}},
    {"chunk size of 20 digits", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nab", -1, {"header 200"}},
    {"empty chunk size line", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", -1, {"header 200"}},
    {"chunk size not hex", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", -1, {"header 200"}},
    {"chunk data longer than its size", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhiX\r\n", -1,
     {"header 200", "data hi"}},
    {"a request in client mode", "GET", "GET / HTTP/1.1\r\n\r\n", -1, {}},
    {"endless chunk size line", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(Buffer::kSize, 'x'), -1,
     {"header 200"}},
};

// Shown in test listings and failures by its name.
void PrintTo(const ResponseScript& script, std::ostream* out) { *out << script.name; }

class ResponseScriptTest : public ::testing::TestWithParam<ResponseScript> {
 protected:
  quen_test::LogCapture log_;  // keeps the parser's warnings out of the output
};

// Reports the end of the connection, when the script has it.
void close_if(const ResponseScript& s, Client& c) {
  if (!s.closed) return;
  c.processor.indicate_connection_closed();
  c.processor.indicate_connection_closed();
}

TEST_P(ResponseScriptTest, OneBlock) {
  const ResponseScript& s = GetParam();
  Client c(s.method);
  EXPECT_EQ(s.result, c.feed(s.input));
  close_if(s, c);
  EXPECT_EQ(s.events, c.events);
}

TEST_P(ResponseScriptTest, SplitAtEveryByteBoundaryGivesTheSameCallbacks) {
  const ResponseScript& s = GetParam();
  for (size_t cut = 1; cut < s.input.size(); ++cut) {
    Client c(s.method);
    EXPECT_EQ(s.result, feed_pieces(c, s.input, {cut})) << "cut at " << cut;
    close_if(s, c);
    EXPECT_EQ(s.events, c.events) << "cut at " << cut;
  }
  std::vector<size_t> every;
  for (size_t cut = 1; cut < s.input.size(); ++cut) every.push_back(cut);
  Client c(s.method);
  EXPECT_EQ(s.result, feed_pieces(c, s.input, every));
  close_if(s, c);
  EXPECT_EQ(s.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Responses, ResponseScriptTest, ::testing::ValuesIn(kResponses),
                         [](const ::testing::TestParamInfo<ResponseScript>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) name += isalnum(*p) ? *p : '_';
                           return name;
                         });

TEST(HttpProcessorClient, FailureIsFinal) {
  Client c;
  EXPECT_EQ(-1, c.feed("HTTP/1.1 20 Short\r\n\r\n"));
  EXPECT_EQ(-1, c.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  char block[10];
  EXPECT_EQ(-1, c.processor.get_tx_data_block(block, sizeof block));
  EXPECT_EQ(0, c.processor.start_http_GET("h", "/"));
  EXPECT_TRUE(c.events.empty());
}

TEST(HttpProcessorClient, BadArgumentsFail) {
  Client c;
  char block[10];
  EXPECT_EQ(-1, c.processor.process_rx_data_block("x", 0));
  EXPECT_EQ(-1, c.processor.process_rx_data_block(nullptr, 1));
  EXPECT_EQ(-1, c.processor.get_tx_data_block(block, 0));
  EXPECT_EQ(0, c.processor.failed);
}

TEST(HttpProcessorClient, CallbackRefusalsAndMissingCallbacksFail) {
  struct Case {
    const char* name;
    int message_result, data_result, body_result;
    Events events;
  };
  const Case cases[] = {
      {"header refused", 0, 1, 1, {"header 200"}},
      {"data refused", 1, 0, 1, {"header 200", "data hi"}},
      {"body refused", 1, 1, 0, {"header 200", "data hi", "body"}},
  };
  for (const Case& k : cases) {
    Client c;
    c.message_result = k.message_result;
    c.data_result = k.data_result;
    c.body_result = k.body_result;
    EXPECT_EQ(-1, c.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi")) << k.name;
    EXPECT_EQ(k.events, c.events) << k.name;
    EXPECT_EQ(1, c.processor.failed) << k.name;
  }
  quen_http_data_processor_oline bare;
  ASSERT_EQ(1, bare.start_http_GET("h", "/"));
  EXPECT_EQ(-1, bare.process_rx_data_block("HTTP/1.1 200 OK\r\n\r\n", 19));
}

TEST(HttpProcessorClient, LongHeaderLineIsCutAndStillParsed) {
  Client c;
  const std::string reason(7000, 'r');
  EXPECT_EQ(1, c.feed("HTTP/1.1 200 " + reason + "\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ((Events{"header 200", "body"}), c.events);
  EXPECT_EQ(5999, c.processor.start_line.length);
  EXPECT_EQ(std::string(255, 'r'), c.processor.reason_phrase);
}

// The header cap counts every byte of the header, line ends included, and
// no body byte; the trailer section after the last chunk has a cap of its
// own size.
TEST(HttpProcessorClient, HeaderCap) {
  const std::string header = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(200, 'f') + "\r\nContent-Length: 4\r\n\r\n";
  const int size = static_cast<int>(header.size());
  const std::string trailer = "X-Checksum: " + std::string(200, 'c') + "\r\n\r\n";
  const int trailer_size = static_cast<int>(trailer.size());
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n" + trailer;
  struct Case {
    const char* name;
    int cap;
    std::string input;
    int result;
    Events events;
  };
  const Case cases[] = {
      {"no cap", 0, header + "body", 1, {"header 200", "data body", "body"}},
      {"header as long as the cap", size, header + "body", 1, {"header 200", "data body", "body"}},
      {"header one byte longer", size - 1, header + "body", -1, {}},
      {"header far longer", 50, header + "body", -1, {}},
      {"trailer as long as the cap", trailer_size, chunked, 1, {"header 200", "data body", "body"}},
      {"trailer one byte longer", trailer_size - 1, chunked, -1, {"header 200", "data body"}},
  };
  quen_test::LogCapture log;
  for (const Case& k : cases) {
    Client c;
    c.processor.max_rx_header_bytes = k.cap;
    EXPECT_EQ(k.result, c.feed(k.input)) << k.name;
    EXPECT_EQ(k.events, c.events) << k.name;
  }
  Client endless;
  endless.processor.max_rx_header_bytes = 65536;
  int result = endless.feed("HTTP/1.1 200 OK\r\n");
  for (int i = 0; i < 10000 && result == 1; ++i) result = endless.feed("X-Filler: endless\r\n");
  EXPECT_EQ(-1, result);
  // The start line (17 bytes) and the 19-byte lines that fit the cap.
  EXPECT_EQ(1 + (65536 - 17) / 19, endless.processor.header_line_count) << "stopped at the cap";
  EXPECT_EQ(1, endless.processor.failed);
}

TEST(HttpProcessorClient, ReceivedHeaderFields) {
  Client c;
  EXPECT_EQ(1, c.feed("HTTP/1.0 404 Not Found Here\r\nContent-Type: TEXT/HTML; charset=utf-8\r\n"
                      "Transfer-Encoding: identity,identity;identity\r\nContent-Length: 3\r\n\r\n"));
  const quen_http_data_processor_oline& p = c.processor;
  EXPECT_STREQ("HTTP/1.0", p.http_version_text);
  EXPECT_EQ(10, p.http_version);
  EXPECT_EQ(404, p.status_code);
  EXPECT_STREQ("Not Found Here", p.reason_phrase);
  EXPECT_STREQ("TEXT/HTML; charset=utf-8", p.content_type_text);
  EXPECT_EQ(quen_http_content_text_html, p.content_type);
  EXPECT_STREQ("identity identity identity", p.transfer_encoding);
  EXPECT_EQ(3, p.content_length);
  EXPECT_EQ(5, p.header_line_count);
  EXPECT_STREQ("HTTP/1.0 404 Not Found Here", p.start_line.text);
}

TEST(HttpProcessorClient, ResponseFieldsForRedirectsAndRanges) {
  Client c;
  EXPECT_EQ(1, c.feed("HTTP/1.1 206 Partial Content\r\nLocation: https://cdn.example/a b\r\n"
                      "ETag: W/\"5f-1a\"\r\nLast-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n"
                      "Content-Range: bytes 10-19/20\r\nContent-Length: 10\r\n\r\n"));
  const quen_http_data_processor_oline& p = c.processor;
  EXPECT_STREQ("https://cdn.example/a b", p.location.text);
  EXPECT_STREQ("W/\"5f-1a\"", p.etag);
  EXPECT_STREQ("Tue, 15 Dec 2026 10:00:00 GMT", p.last_modified);
  EXPECT_EQ(10, p.content_range.first);
  EXPECT_EQ(19, p.content_range.last);
  EXPECT_EQ(20, p.content_range.length);

  // A validator too long for its field is dropped, never cut; a range not
  // understood loses only its line.
  Client d;
  EXPECT_EQ(1, d.feed("HTTP/1.1 200 OK\r\nETag: \"" + std::string(300, 'e') + "\"\r\n"
                      "Content-Range: pages 1-2/3\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_STREQ("", d.processor.etag);
  EXPECT_EQ(-1, d.processor.content_range.first);
  EXPECT_EQ(-1, d.processor.content_range.length);
}

TEST(HttpProcessorClient, NewRequestRefusedWhileAClosingResponseRuns) {
  Client c;
  EXPECT_EQ(1, c.feed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"));
  EXPECT_EQ(0, c.processor.start_http_GET("h", "/again"));
  EXPECT_EQ("", c.drain());
}

TEST(HttpProcessorClient, DownloaderRequestBytes) {
  HttpRecorder r;
  r.processor.close_requested = 1;
  ASSERT_EQ(1, r.processor.start_http_GET("example.org", "/dir/a b\xc3\xa9%41\x7f.txt"));
  EXPECT_EQ(
      "GET /dir/a%20b%c3%a9%41%7f.txt HTTP/1.1\r\nHost: example.org\r\nContent-Length: 0\r\n"
      "Accept-Encoding: identity\r\nConnection: close\r\n\r\n",
      r.drain());
  EXPECT_EQ(1, r.processor.client_mode);
  EXPECT_EQ(1, r.processor.close_after_response);
  EXPECT_STREQ("GET", r.processor.outgoing_method);
}

TEST(HttpProcessorClient, RequestHeaders) {
  struct Case {
    const char* name;
    void (*setup)(quen_http_data_processor_oline*);
    const char* method;
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"empty path", [](quen_http_data_processor_oline*) {}, "GET", "",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
      {"HEAD, path escaped", [](quen_http_data_processor_oline*) {}, "HEAD", "/a b\r\nX: y",
       "HEAD /a%20b%0d%0aX:%20y HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
      {"HTTP/1.0", [](quen_http_data_processor_oline* p) { p->force_http10 = 1; }, "GET", "/",
       "GET / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n"},
      {"expect continue", [](quen_http_data_processor_oline* p) { p->send_expect_continue = 1; }, "GET", "/",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\nExpect: 100-continue\r\n\r\n"},
      {"credentials",
       [](quen_http_data_processor_oline* p) { p->set_basic_authenticaion_credentials("Aladdin", "open sesame"); },
       "GET", "/",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
       "Accept-Encoding: identity\r\n\r\n"},
      {"outgoing cookie", [](quen_http_data_processor_oline* p) { p->create_outgoing_cookie("k", "v", "d", 5, 0); },
       "GET", "/",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n"
       "Set-Cookie: k=v; Domain=d; Path=/; Max-Age=5; HttpOnly\r\n\r\n"},
      {"older peer seen", [](quen_http_data_processor_oline* p) { p->http_version = 10; }, "GET", "/",
       "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n"},
  };
  for (const Case& k : cases) {
    HttpRecorder r;
    k.setup(&r.processor);
    const std::string method = k.method;
    ASSERT_EQ(1, method == "HEAD" ? r.processor.start_http_HEAD("h", k.path) : r.processor.start_http_GET("h", k.path))
        << k.name;
    EXPECT_EQ(k.expected, r.drain()) << k.name;
  }
}

TEST(HttpProcessorClient, HostCannotEndItsLine) {
  HttpRecorder r;
  ASSERT_EQ(1, r.processor.start_http_GET("h\r\nX-Injected: 1", "/"));
  EXPECT_EQ("GET / HTTP/1.1\r\nHost: h  X-Injected: 1\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n",
            r.drain());
}

TEST(HttpProcessorClient, HeaderTooLongIsRefusedWhole) {
  quen_test::LogCapture log;
  HttpRecorder r;
  r.processor.close_requested = 1;
  EXPECT_EQ(0, r.processor.start_http_GET("h", std::string(2000, '\xc3').c_str()));
  EXPECT_EQ("", r.drain());
  EXPECT_EQ(0, r.processor.client_mode);
  EXPECT_EQ(0, r.processor.close_after_response);
  EXPECT_NE(std::string::npos, log.text().find("start_http_GET(), header too long."));
  EXPECT_EQ(1, r.processor.start_http_GET("h", "/"));
}

TEST(HttpProcessorClient, PostBodies) {
  struct Case {
    const char* name;
    int chunked;
    int length;
    int piece;
    std::string expected;
  };
  const std::string head = "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n";
  const std::string tail = "Accept-Encoding: identity\r\n";
  const Case cases[] = {
      {"fixed length", 0, 11, 4, head + "Content-Length: 11\r\n" + tail + "\r\nhello world"},
      {"not announced", 0, -1, 4, head + tail + "Connection: close\r\n\r\nhello world"},
      {"chunked, not announced", 1, -1, 5,
       head + "Transfer-Encoding: chunked\r\n" + tail + "\r\n5\r\nhello\r\n5\r\n worl\r\n1\r\nd\r\n0\r\n\r\n"},
      {"chunked, announced", 1, 11, 8,
       head + "Transfer-Encoding: chunked\r\n" + tail + "\r\n8\r\nhello wo\r\n3\r\nrld\r\n0\r\n\r\n"},
  };
  for (const Case& k : cases) {
    HttpRecorder r;
    r.processor.allow_chunked_send = k.chunked;
    r.tx_body = "hello world";
    r.tx_piece = k.piece;
    if (k.length < 0 && !k.chunked) r.processor.close_requested = 1;
    EXPECT_EQ(1, r.processor.start_http_POST("h", "/p", quen_http_content_json, k.length)) << k.name;
    EXPECT_EQ(k.expected, r.drain()) << k.name;
    EXPECT_EQ(0, r.processor.tx_body_remaining) << k.name;
  }
}

TEST(HttpProcessorClient, PostBodyNotReadyBlocksTheNextRequest) {
  quen_test::LogCapture log;
  HttpRecorder r;
  r.tx_end = 0;
  ASSERT_EQ(1, r.processor.start_http_POST("h", "/p", quen_http_content_text_plain, 3));
  EXPECT_EQ(0, r.processor.start_http_GET("h", "/next"));
  EXPECT_NE(std::string::npos,
            log.text().find("Error in quen_http_data_processor_oline, attempt to 'start_http_GET' without completing "
                            "previous message."));
  std::string sent = r.drain();
  r.tx_body = "abc";
  sent += r.drain();
  EXPECT_EQ(
      "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 3\r\n"
      "Accept-Encoding: identity\r\n\r\nabc",
      sent);
  EXPECT_EQ(1, r.processor.start_http_GET("h", "/next"));
}

TEST(HttpProcessorClient, PostBodyFailures) {
  quen_test::LogCapture log;
  char block[64];
  {
    HttpRecorder r;  // the data ends before the announced length
    r.tx_body = "ab";
    EXPECT_EQ(0, r.processor.start_http_POST("h", "/", quen_http_content_text_plain, 5));
    EXPECT_EQ(-1, r.processor.get_tx_data_block(block, sizeof block));
  }
  {
    HttpRecorder r;  // the callback fails
    r.tx_end = -2;
    EXPECT_EQ(0, r.processor.start_http_POST("h", "/", quen_http_content_text_plain, 5));
  }
  {
    quen_http_data_processor_oline p;  // the callback hands back more than asked
    p.content_body_get_tx_data_callback = [](quen_http_data_processor_oline*, void*, char*, int maximum) {
      return maximum + 1;
    };
    EXPECT_EQ(0, p.start_http_POST("h", "/", quen_http_content_text_plain, 5));
  }
  {
    quen_http_data_processor_oline p;  // no callback
    EXPECT_EQ(0, p.start_http_POST("h", "/", quen_http_content_text_plain, 5));
    EXPECT_NE(std::string::npos,
              log.text().find("Error in quen_http_data_processor_oline::fill_content_body(), tx callback function was "
                              "NULL."));
  }
}

TEST(HttpProcessorParsing, VersionNumbers) {
  const struct {
    const char* token;
    int version;
  } cases[] = {
      {"HTTP/1.0", 10}, {"http/1.1", 11}, {"HTTP/0.9", 0},  {"HTTP/2", 20},  {"HTTP/2.0", 20}, {"HTTP/1.2", 20},
      {"HTTP/abc", 20}, {"HTTP/-1", 20},  {"HTTP/0", 20},   {"HTTP/", 20},   {"FTP/1.0", 20},  {"HTTP/1e999", 20},
  };
  quen_http_data_processor_oline p;
  for (const auto& k : cases) EXPECT_EQ(k.version, p.try_extract_http_version_number(k.token)) << k.token;
}

TEST(HttpProcessorParsing, MediaTypes) {
  const struct {
    const char* value;
    int index;
  } cases[] = {
      {"text/plain", 1},
      {"TEXT/HTML; charset=utf-8", 2},
      {"application/x-www-form-urlencoded", 10},
      {"application/xml;x", 11},
      {"application/rss+xml", 12},
      {"application/json", 13},
      {"application/octet-stream other", 14},
      {"text/plain\tx", 1},
      {"application/jsonx", 99},
      {"image/png", 99},
      {"", 99},
  };
  quen_http_data_processor_oline p;
  for (const auto& k : cases) EXPECT_EQ(k.index, p.try_extract_content_type_index(k.value)) << k.value;
  const struct {
    int index;
    const char* text;
  } names[] = {{1, "text/plain"},           {2, "text/html"},         {3, "binary/unknown"},
               {9, "binary/unknown"},       {10, "application/x-www-form-urlencoded"},
               {12, "application/rss+xml"}, {14, "application/octet-stream"},
               {0, "binary/unknown"},       {15, "binary/unknown"},   {99, "binary/unknown"}};
  for (const auto& k : names) {
    EXPECT_STREQ(k.text, quen_http_data_processor_oline::lookup_content_type_string(k.index)) << k.index;
  }
}

TEST(HttpProcessorParsing, ResetKeepsOwnerSettingsAndCredentials) {
  HttpRecorder r;
  r.processor.allow_chunked_send = 1;
  r.processor.set_basic_authenticaion_credentials("u", "p");
  r.processor.set_cookie_prefix("app_");
  r.processor.create_outgoing_cookie("k", "v", "", 1, 0);
  ASSERT_EQ(-1, r.feed("HTTP/1.1 200 OK\r\n\r\n"));  // server mode: a response is the wrong direction
  r.processor.reset();
  EXPECT_EQ(0, r.processor.failed);
  EXPECT_EQ(20, r.processor.http_version);
  EXPECT_EQ(-1, r.processor.content_length);
  EXPECT_EQ(nullptr, r.processor.outgoing_cookies);
  EXPECT_EQ(1, r.processor.allow_chunked_send);
  EXPECT_STREQ("u", r.processor.auth_user);
  EXPECT_STREQ("app_", r.processor.cookie_prefix);
  ASSERT_EQ(1, r.processor.start_http_GET("h", "/"));
  r.drain();
  EXPECT_EQ(1, r.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ((Events{"header 200", "body"}), r.events);
}

}  // namespace
