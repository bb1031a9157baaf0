// Throw-away certificates for TLS tests, made with the openssl command.
//
// A TestCertificates object keeps, in a temporary directory of its own, a
// certificate authority (made for it, or a copy of one made before) and
// server certificates signed by it, each for the names it is given.
// Nothing is trusted outside the test. Use from one thread.

#ifndef TESTS_SUPPORT_TEST_CERTIFICATES_H
#define TESTS_SUPPORT_TEST_CERTIFICATES_H

#include <string>

#include "tests/support/temp_dir.h"

namespace quen_test {

class TestCertificates {
 public:
  // Makes a new authority and the server certificate "server" (as
  // add_server). Returns false, with a test failure showing openssl's
  // output, when a step fails.
  bool make(const std::string& subject_alt_names);

  // Takes a copy of an authority made before (PEM certificate and
  // unencrypted key) in place of making one. Returns false, with a test
  // failure, when a file cannot be read.
  bool adopt_authority(const std::string& ca_cert_file, const std::string& ca_key_file);

  // Makes the server certificate name (RSA key), signed by the authority,
  // with the subject alternative names given in openssl's form, for
  // example "DNS:localhost,IP:127.0.0.1" (empty: none), and the subject's
  // common name given. Returns false, with a test failure showing
  // openssl's output, when a step fails.
  bool add_server(const std::string& name, const std::string& subject_alt_names,
                  const std::string& common_name = "quen test server");

  // PEM files: the authority's certificate, and a server's certificate and
  // unencrypted private key ("server" unless named).
  std::string ca_file() const { return dir_.file("ca.pem"); }
  std::string cert_file(const std::string& name = "server") const { return dir_.file(name + ".pem"); }
  std::string key_file(const std::string& name = "server") const { return dir_.file(name + ".key"); }

 private:
  TempDir dir_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TEST_CERTIFICATES_H
