// A real caching proxy, Squid from Debian, started by a test as a player's
// HTTP proxy.
//
// SquidServer writes a configuration into a temporary directory of its own
// and runs squid in the foreground on a free loopback port, taking clients
// from loopback only and caching in memory (no cache on disk), with
// Squid's usual rules for what it may answer from its store. Its access
// log (a line per request, naming how it was answered: TCP_MISS,
// TCP_MEM_HIT, TCP_REFRESH_MODIFIED...) is kept for the test to read. Run
// as root, squid works as the user "proxy", which gets the directory. Use
// from one thread.

#ifndef TESTS_SUPPORT_SQUID_SERVER_H
#define TESTS_SUPPORT_SQUID_SERVER_H

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class SquidServer {
 public:
  SquidServer() = default;
  ~SquidServer() { stop(); }

  // Starts squid on 127.0.0.1. Returns false, with a test failure showing
  // its output, when it could not be started on any of a few free ports.
  bool start();

  // Stops squid; the port is then closed.
  void stop();

  // "http://127.0.0.1:<port>".
  std::string url() const;
  // What squid logged of the requests so far.
  std::string access_log() const;

 private:
  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_SQUID_SERVER_H
