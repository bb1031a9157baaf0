// A scripted HTTP peer for tests: answers each request with bytes the test
// chose for its path, exactly as given, then closes the connection in an
// orderly way. It serves what nginx will not: responses cut short, bodies
// without a length, chunked bodies, made-up headers.
//
// The server listens on a free loopback port and answers on a thread of its
// own, one connection at a time, from construction to destruction. Set the
// responses before the client asks; the other methods may be called from
// the test's thread at any time.

#ifndef TESTS_SUPPORT_CANNED_HTTP_SERVER_H
#define TESTS_SUPPORT_CANNED_HTTP_SERVER_H

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quen_test {

class CannedHttpServer {
 public:
  CannedHttpServer();
  // Stops the thread and closes the port.
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  int port() const { return port_; }

  // The bytes written in answer to a request for path (head and body, as
  // they are). A path without a response gets a 404 with an empty body.
  void set_response(const std::string& path, const std::string& bytes);

  // The request heads received so far, in order.
  std::vector<std::string> requests() const;

  // A complete 200 response with Content-Length and "Connection: close".
  static std::string ok_response(const std::string& body);

 private:
  void serve();
  void answer(int connection);

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> responses_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_CANNED_HTTP_SERVER_H
