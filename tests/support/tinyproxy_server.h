// A real HTTP proxy, tinyproxy from Debian, started by a test.
//
// TinyproxyServer writes a configuration into a temporary directory of its
// own and runs tinyproxy in the foreground on a free loopback port, taking
// clients from loopback only; with credentials it asks for them (Basic).
// Its log (requests, CONNECTs, refusals) is kept for the test to read. Use
// from one thread.

#ifndef TESTS_SUPPORT_TINYPROXY_SERVER_H
#define TESTS_SUPPORT_TINYPROXY_SERVER_H

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class TinyproxyServer {
 public:
  TinyproxyServer() = default;
  ~TinyproxyServer() { stop(); }

  // The loopback address the next start listens on, and takes clients
  // from: "127.0.0.1" (until set) or "::1".
  void listen_on(const std::string& ip) { ip_ = ip; }

  // Starts tinyproxy on the address; with a non-empty user it accepts only
  // requests that carry user and password (neither may hold a blank).
  // Returns false, with a test failure showing its output, when it could
  // not be started on any of a few free ports.
  bool start(const std::string& user = "", const std::string& password = "");

  // Stops tinyproxy; the port is then closed.
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or "http://[::1]:<port>"), with
  // "user:password@" when given.
  std::string url(const std::string& user = "", const std::string& password = "") const;
  // What tinyproxy logged so far.
  std::string log() const;

 private:
  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
  std::string ip_ = "127.0.0.1";
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TINYPROXY_SERVER_H
