#include "quen_socket/quen_http_endpoint.h"

#include <stdio.h>

#include "quen_core/quen_notify.h"
#include "quen_socket/quen_dns_utils.h"

void quen_http_notify_unreachable(const char* host, int port, const char* why) {
  char line[600];
  snprintf(line, sizeof line, "Cannot reach the server '%.255s' at port %d: %s.", host, port, why);
  library_code_notify(line, 128, 0);
}

quen_http_endpoint::quen_http_endpoint() : port(0), use_tls(0), address(), resolved(0) {}

int quen_http_endpoint::resolve(const char* server_host, int server_port, const char* server_root_path) {
  host.clear();
  root_path.clear();
  resolved = 0;
  if (!server_host) return 0;
  host.append(server_host);
  root_path.append(server_root_path);
  port = server_port;
  use_tls = 0;
  resolved = quen_dns_blocking_lookup(server_host, &address);
  if (!resolved) {
    quen_http_notify_unreachable(server_host, port, "the name lookup failed (no such host, or no name service)");
  }
  return resolved;
}

void quen_http_endpoint::append_path(const char* name, Buffer* path) const {
  path->append(root_path.text);
  if (name[0] != '/') path->append("/");
  path->append(name);
}
