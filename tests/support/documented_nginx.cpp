/*
 * Runs nginx from a prefix directory with the nginx block of the operators' document, changing
 * only its listen line to a loopback port given by start_on_free_port. When nginx does not come
 * up, the test failure shows its output file and error log. document_block extracts the text of a
 * fenced block from a document in the source tree.
 */
#include "tests/support/documented_nginx.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_paths.h"

namespace quen_test {

const char kOperatorsDocument[] = "docs/operators.md";

std::string document_block(const std::string& document, const std::string& language) {
  const std::string text = read_file(source_path(document));
  const std::string opening = "```" + language + "\n";
  size_t start = text.find(opening);
  // The closing fence is looked for only after the opening one and must stand on a line of its
  // own.
  size_t end = start == std::string::npos ? start : text.find("\n```\n", start);
  if (end == std::string::npos) {
    ADD_FAILURE() << document << " has no complete " << opening << " block";
    return "";
  }
  start += opening.size();
  // end + 1 keeps the last line's newline: "```nginx\nA\n```\n" gives "A\n".
  return text.substr(start, end + 1 - start);
}

bool DocumentedNginx::start(const std::string& prefix, const std::string& published) {
  stop();
  prefix_ = prefix;
  const std::string example = document_block(kOperatorsDocument, "nginx");
  const std::string listen = "listen 8080;";
  // The offset is found once; each port's configuration is built from a fresh copy of example, so
  // the offset stays valid.
  const size_t listen_at = example.find(listen);
  if (listen_at == std::string::npos) {
    ADD_FAILURE() << "the configuration has no '" << listen << "' line:\n" << example;
    return false;
  }
  // The configuration reaches the tree through the "published" link inside prefix.
  if (!make_dirs(prefix) || symlink(published.c_str(), (prefix + "/published").c_str()) != 0) {
    ADD_FAILURE() << "cannot lay out " << prefix;
    return false;
  }
  port_ = start_on_free_port(&process_, [&](int port) {
    std::string config = example;
    config.replace(listen_at, listen.size(), "listen 127.0.0.1:" + std::to_string(port) + ";");
    return write_file(prefix + "/tessel-nginx.conf", config) &&
           process_.start({"nginx", "-p", prefix, "-c", "tessel-nginx.conf", "-e", "stderr", "-g",
                           "daemon off; master_process off;"},
                          prefix + "/output.txt");
  });
  // port_ of 0 is how start_on_free_port reports that nginx did not start.
  if (port_ != 0) return true;
  ADD_FAILURE() << "nginx did not start with the document's configuration:\n"
                << read_file(prefix + "/output.txt") << read_file(prefix + "/error.log");
  return false;
}

void DocumentedNginx::stop() {
  process_.stop();
  port_ = 0;
}

std::string DocumentedNginx::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

std::string DocumentedNginx::access_log() const { return read_file(prefix_ + "/access.log"); }

}  // namespace quen_test
