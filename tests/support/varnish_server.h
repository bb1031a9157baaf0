// A real cache in front of a web server, Varnish from Debian, started by a
// test as an operator would put it before the update server.
//
// VarnishServer runs varnishd in the foreground on a free loopback port
// with its built-in rules and a backend on a loopback port, its working
// directory a temporary one of its own, no management port and a cache in
// memory. What it may keep, and for how long, follows the backend's
// answers (Cache-Control), else its default of 120 seconds. Use from one
// thread.

#ifndef TESTS_SUPPORT_VARNISH_SERVER_H
#define TESTS_SUPPORT_VARNISH_SERVER_H

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class VarnishServer {
 public:
  VarnishServer() = default;
  ~VarnishServer() { stop(); }

  // Starts varnishd on 127.0.0.1 in front of 127.0.0.1:backend_port.
  // Returns false, with a test failure showing its output, when it could
  // not be started on any of a few free ports.
  bool start(int backend_port);

  // Stops varnishd; the port is then closed.
  void stop();

  // "127.0.0.1:<port>".
  std::string host_port() const;

 private:
  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_VARNISH_SERVER_H
