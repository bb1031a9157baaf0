/*
 * Runs squid as a child process with a generated configuration. start stops any earlier run,
 * prepares the directory owner, and lets start_on_free_port try ports. The configuration is
 * rewritten for each try because it names the port. port_ is nonzero only while a start has
 * succeeded, and url depends on it.
 */
#include "tests/support/squid_server.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/free_port.h"

namespace quen_test {

namespace {

// Each file squid writes is placed inside dir, so the test can read the logs and nothing lands in
// system paths. Clients are limited to localhost.
std::string config_text(const TempDir& dir, int port) {
  return "http_port 127.0.0.1:" + std::to_string(port) +
         "\n"
         "http_access allow localhost\n"
         "http_access deny all\n"
         "cache_mem 64 MB\n"
         "maximum_object_size_in_memory 8 MB\n"
         "pid_filename " + dir.file("squid.pid") + "\n"
         "access_log stdio:" + dir.file("access.log") + "\n"
         "cache_log " + dir.file("cache.log") + "\n"
         "cache_store_log none\n"
         "coredump_dir " + dir.path() + "\n"
         "pinger_enable off\n"
         "netdb_filename none\n"
         "shutdown_lifetime 0 seconds\n";
}

}  // namespace

bool SquidServer::start() {
  // A second start replaces the running squid rather than adding another.
  stop();
  // Run as root, squid works as "proxy": its directory must be that user's.
  const passwd* proxy_user = getuid() == 0 ? getpwnam("proxy") : nullptr;
  // Not run as root, or with no "proxy" user, proxy_user is null and the directory keeps its
  // owner.
  if (proxy_user && chown(dir_.path().c_str(), proxy_user->pw_uid, proxy_user->pw_gid) != 0) {
    ADD_FAILURE() << "cannot give " << dir_.path() << " to the user proxy";
    return false;
  }
  // The lambda gets each candidate port, and a zero result means none worked.
  port_ = start_on_free_port(&process_, [&](int port) {
    return write_file(dir_.file("squid.conf"), config_text(dir_, port)) &&
           process_.start({"squid", "-N", "-f", dir_.file("squid.conf")}, dir_.file("output.log"));
  });
  if (port_ != 0) return true;
  // Both logs are shown, since the foreground output and cache.log may each hold the reason.
  ADD_FAILURE() << "squid did not start; its output:\n"
                << read_file(dir_.file("output.log")) << read_file(dir_.file("cache.log"));
  return false;
}

void SquidServer::stop() {
  process_.stop();
  // After stop, url() names port 0.
  port_ = 0;
}

std::string SquidServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Read fresh on each call, so it includes requests logged up to now.
std::string SquidServer::access_log() const { return read_file(dir_.file("access.log")); }

}  // namespace quen_test
