#include "tests/support/varnish_server.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/free_port.h"

namespace quen_test {

bool VarnishServer::start(int backend_port) {
  stop();
  // Run as root, varnishd's cache process works as a user of its own, which
  // must reach the working directory.
  if (chmod(dir_.path().c_str(), 0755) != 0) {
    ADD_FAILURE() << "cannot open " << dir_.path() << " to varnishd's user";
    return false;
  }
  port_ = start_on_free_port(&process_, [&](int port) {
    return process_.start({"varnishd", "-F", "-a", "127.0.0.1:" + std::to_string(port), "-b",
                           "127.0.0.1:" + std::to_string(backend_port), "-n", dir_.file("work"), "-T", "none", "-s",
                           "malloc,64m"},
                          dir_.file("output.log"));
  });
  if (port_ != 0) return true;
  ADD_FAILURE() << "varnishd did not start; its output:\n" << read_file(dir_.file("output.log"));
  return false;
}

void VarnishServer::stop() {
  process_.stop();
  port_ = 0;
}

std::string VarnishServer::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace quen_test
