// A real TLS server for tests: openssl s_server on a free loopback port.
//
// The server answers every line it receives with the line reversed
// (s_server -rev), so a test can carry data both ways. Use from one thread.

#ifndef TESTS_SUPPORT_TLS_SERVER_H
#define TESTS_SUPPORT_TLS_SERVER_H

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class TlsServer {
 public:
  TlsServer() = default;
  ~TlsServer() { stop(); }

  // The loopback address the next start listens on: "127.0.0.1" (until
  // set) or "::1".
  void listen_on(const std::string& ip) { ip_ = ip; }

  // Starts s_server on the address with the PEM certificate and key;
  // extra_args are added to its command line. Returns false, with a test
  // failure showing the server's output, when it did not start on any of a
  // few free ports.
  bool start(const std::string& cert_file, const std::string& key_file,
             const std::vector<std::string>& extra_args = {});

  // Stops the server at once (SIGTERM): open connections end without a
  // TLS close notice.
  void stop();

  int port() const { return port_; }
  // The server's process, for tests that pause it with SIGSTOP.
  pid_t pid() const { return process_.pid(); }
  // What the server has printed so far.
  std::string output() const { return read_file(dir_.file("s_server.log")); }

 private:
  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
  std::string ip_ = "127.0.0.1";
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TLS_SERVER_H
