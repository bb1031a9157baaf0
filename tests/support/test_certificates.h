// Throw-away certificates for TLS tests, made with the openssl command.
//
// A TestCertificates object makes, in a temporary directory of its own, a
// certificate authority and a server certificate signed by it for the
// names it is given. Nothing is trusted outside the test. Use from one
// thread.

#ifndef TESTS_SUPPORT_TEST_CERTIFICATES_H
#define TESTS_SUPPORT_TEST_CERTIFICATES_H

#include <string>

#include "tests/support/temp_dir.h"

namespace quen_test {

class TestCertificates {
 public:
  // Makes the authority and a server certificate (RSA key) with the
  // subject alternative names given in openssl's form, for example
  // "DNS:localhost,IP:127.0.0.1". Returns false, with a test failure
  // showing openssl's output, when a step fails.
  bool make(const std::string& subject_alt_names);

  // PEM files: the authority's certificate, the server's certificate and
  // the server's unencrypted private key.
  std::string ca_file() const { return dir_.file("ca.pem"); }
  std::string cert_file() const { return dir_.file("server.pem"); }
  std::string key_file() const { return dir_.file("server.key"); }

 private:
  TempDir dir_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TEST_CERTIFICATES_H
