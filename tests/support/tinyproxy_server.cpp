/*
 * Runs tinyproxy as a child process. start writes a configuration naming a candidate port and
 * address, launches it and waits for the port, retrying a few times. port_ is nonzero only after
 * success, and url and port depend on it.
 */
#include "tests/support/tinyproxy_server.h"

#include <gtest/gtest.h>

#include "tests/support/free_port.h"

namespace quen_test {

bool TinyproxyServer::start(const std::string& user, const std::string& password) {
  stop();
  // Up to five tries; a failed port pick uses one up.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = pick_free_port(ip_);
    if (port == 0) continue;
    // Listen and Allow use the same address, so only that loopback address is served. The log and
    // pid file stay in dir_.
    std::string conf = "Port " + std::to_string(port) +
                       "\n"
                       "Listen " + ip_ + "\n"
                       "Timeout 60\n"
                       "MaxClients 20\n"
                       "LogFile \"" + dir_.file("tinyproxy.log") + "\"\n"
                       "LogLevel Info\n"
                       "PidFile \"" + dir_.file("tinyproxy.pid") + "\"\n"
                       "Allow " + ip_ + "\n";
    // The user and password are written as tokens separated by spaces.
    if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
    // A failed write or launch ends the tries at once, since another port would not help.
    if (!write_file(dir_.file("tinyproxy.conf"), conf)) break;
    if (!process_.start({"tinyproxy", "-d", "-c", dir_.file("tinyproxy.conf")}, dir_.file("stderr.log"))) break;
    if (wait_for_port(port, 10000, ip_)) {
      port_ = port;
      return true;
    }
    // Stops the process that never opened the port before the next try.
    process_.stop();
  }
  ADD_FAILURE() << "tinyproxy did not start; its output:\n" << read_file(dir_.file("stderr.log")) << log();
  return false;
}

void TinyproxyServer::stop() {
  process_.stop();
  port_ = 0;
}

std::string TinyproxyServer::url(const std::string& user, const std::string& password) const {
  const std::string host = ip_.find(':') == std::string::npos ? ip_ : "[" + ip_ + "]";
  return "http://" + (user.empty() ? "" : user + ":" + password + "@") + host + ":" + std::to_string(port_);
}

std::string TinyproxyServer::log() const { return read_file(dir_.file("tinyproxy.log")); }

}  // namespace quen_test
