// A real nginx, started by a test as the update server.
//
// NginxServer writes a configuration into a temporary prefix of its own and
// runs nginx in the foreground as one process (no master, no workers), so
// it runs as the current user and reads the served tree with that user's
// rights. It listens on a free port of one loopback address, 127.0.0.1
// unless listen_on names ::1. Use from one thread.

#ifndef TESTS_SUPPORT_NGINX_SERVER_H
#define TESTS_SUPPORT_NGINX_SERVER_H

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class NginxServer {
 public:
  NginxServer() = default;
  ~NginxServer() { stop(); }

  // The loopback address the next start listens on, alone: "127.0.0.1"
  // (until set) or "::1".
  void listen_on(const std::string& ip) { ip_ = ip; }

  // Serves the directory root on the address. extra_server_directives are
  // placed inside the server block (for example "limit_rate 200k;").
  // Returns false, with a test failure naming nginx's error log, when nginx
  // could not be started on any of a few free ports.
  bool start(const std::string& root, const std::string& extra_server_directives = "");

  // As start, but the port speaks HTTPS only, with the PEM certificate
  // (followed by its chain, if any) and unencrypted key given.
  bool start_tls(const std::string& root, const std::string& cert_file, const std::string& key_file,
                 const std::string& extra_server_directives = "");

  // Stops nginx; the port is then closed.
  void stop();

  int port() const { return port_; }
  // "127.0.0.1:<port>", or "[::1]:<port>".
  std::string host_port() const;
  // "http://127.0.0.1:<port>" + path, "https://..." when started with TLS.
  std::string url(const std::string& path) const;
  // The requests served so far, one line each (nginx's access log, written
  // as each request ends).
  std::string access_log() const { return read_file(prefix_.file("access.log")); }

 private:
  // start with listen_options after the listen address (" ssl" or "").
  bool start_listening(const std::string& root, const std::string& listen_options,
                       const std::string& extra_server_directives);

  bool tls_ = false;
  std::string ip_ = "127.0.0.1";
  TempDir prefix_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_NGINX_SERVER_H
