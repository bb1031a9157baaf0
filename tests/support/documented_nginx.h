// nginx serving a published tree with the operators' nginx configuration
// exactly as their document writes it, so that a test of the launcher
// against it keeps the document true.
//
// The document's first nginx block (kOperatorsDocument) is written to a
// file in a prefix directory of the test's, beside a link "published" to
// the tessel_publish output directory, with only its "listen 8080;" line
// made a free loopback port; nginx runs from that directory as the
// document starts it, kept in the foreground as one process so that it
// reads the tree with the test's own rights. Use from one thread.

#ifndef TESTS_SUPPORT_DOCUMENTED_NGINX_H
#define TESTS_SUPPORT_DOCUMENTED_NGINX_H

#include <string>

#include "tests/support/child_process.h"

namespace quen_test {

// The document for operators, relative to the source tree.
extern const char kOperatorsDocument[];

// The text of the first block of the source tree's document fenced as
// language, without the fence lines; empty, with a test failure, when
// there is none.
std::string document_block(const std::string& document, const std::string& language);

class DocumentedNginx {
 public:
  DocumentedNginx() = default;
  ~DocumentedNginx() { stop(); }
  DocumentedNginx(const DocumentedNginx&) = delete;
  DocumentedNginx& operator=(const DocumentedNginx&) = delete;

  // Serves published (an absolute path) with the document's configuration
  // from prefix (created). Returns false, with a test failure naming
  // nginx's output, when it could not be started.
  bool start(const std::string& prefix, const std::string& published);

  // Stops nginx; the port is then closed.
  void stop();

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string host_port() const;
  // nginx's access log, as the configuration names it.
  std::string access_log() const;

 private:
  std::string prefix_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_DOCUMENTED_NGINX_H
