/*
 * Builds certificates by running openssl commands whose files live in dir_. The authority (ca.pem,
 * ca.key) must exist before add_server, which signs with it; make creates it, or adopt_authority
 * copies one in. Each openssl failure becomes a test failure showing its output.
 */
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/child_process.h"

namespace quen_test {

// Output is captured and shown only when openssl exits nonzero.
static bool run_openssl(const std::vector<std::string>& argv) {
  std::string output;
  if (run_command(argv, &output, true) == 0) return true;
  ADD_FAILURE() << "openssl failed: " << output;
  return false;
}

// A self-signed P-256 authority with no passphrase, valid two days, critically marked as a CA that
// may sign certificates and CRLs. The && makes the server certificate only when it exists.
bool TestCertificates::make(const std::string& subject_alt_names) {
  return run_openssl({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", dir_.file("ca.key"), "-out", ca_file(), "-days", "2", "-subj",
                      "/CN=Quen Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                      "keyUsage=critical,keyCertSign,cRLSign"}) &&
         add_server("server", subject_alt_names);
}

// Copies into dir_ so add_server finds the authority under the names it always uses.
bool TestCertificates::adopt_authority(const std::string& ca_cert_file, const std::string& ca_key_file) {
  std::string cert = read_file(ca_cert_file);
  std::string key = read_file(ca_key_file);
  if (cert.empty() || key.empty()) {
    ADD_FAILURE() << "cannot read the authority " << ca_cert_file << " / " << ca_key_file;
    return false;
  }
  dir_.write("ca.pem", cert);
  dir_.write("ca.key", key);
  return true;
}

bool TestCertificates::add_server(const std::string& name, const std::string& subject_alt_names,
                                  const std::string& common_name) {
  // With empty names, no subjectAltName line is written. For example, name "alt" with
  // "DNS:localhost" writes alt.ext starting "subjectAltName=DNS:localhost".
  std::string extensions = dir_.write(name + ".ext",
                                      (subject_alt_names.empty() ? "" : "subjectAltName=" + subject_alt_names + "\n") +
                                          "basicConstraints=CA:FALSE\n"
                                          "extendedKeyUsage=serverAuth\n");
  // First a key and signing request with the given common name, then the authority signs it using
  // the extension file. -CAcreateserial creates the serial file when none exists.
  return run_openssl({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key_file(name), "-out",
                      dir_.file(name + ".csr"), "-subj", "/CN=" + common_name}) &&
         run_openssl({"openssl", "x509", "-req", "-in", dir_.file(name + ".csr"), "-CA", ca_file(), "-CAkey",
                      dir_.file("ca.key"), "-CAcreateserial", "-out", cert_file(name), "-days", "2", "-extfile",
                      extensions});
}

}  // namespace quen_test
