#include "tests/support/tls_server.h"

#include <gtest/gtest.h>

#include "tests/support/free_port.h"

namespace quen_test {

bool TlsServer::start(const std::string& cert_file, const std::string& key_file,
                      const std::vector<std::string>& extra_args) {
  stop();
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = pick_free_port(ip_);
    if (port == 0) continue;
    const std::string host = ip_.find(':') == std::string::npos ? ip_ : "[" + ip_ + "]";
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", host + ":" + std::to_string(port),
                                     "-cert", cert_file, "-key", key_file, "-rev"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    if (!process_.start(argv, dir_.file("s_server.log"))) break;
    if (wait_for_port(port, 10000, ip_)) {
      port_ = port;
      return true;
    }
    process_.stop();
  }
  ADD_FAILURE() << "openssl s_server did not start; its output:\n" << output();
  return false;
}

void TlsServer::stop() {
  process_.stop();
  port_ = 0;
}

}  // namespace quen_test
