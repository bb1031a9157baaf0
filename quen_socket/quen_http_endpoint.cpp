/*
 * Resolves a server's host once, before a run of downloads, keeping its host, port, root path and
 * addresses; it also builds file paths below the root and reports unreachable servers in plain
 * words.
 */
#include "quen_socket/quen_http_endpoint.h"

#include <stdio.h>

#include "quen_core/quen_notify.h"

void quen_http_notify_unreachable(const char* host, int port, const char* why) {
  char line[600];
  snprintf(line, sizeof line, "Cannot reach the server '%.255s' at port %d: %s.", host, port, why);
  library_code_notify(line, 128, 0);
}

quen_http_endpoint::quen_http_endpoint() : port(0), use_tls(0), resolved(0) {}

int quen_http_endpoint::resolve(const char* server_host, int server_port, const char* server_root_path,
                                quen_dns_resolver resolver) {
  // Everything is cleared first, so a failed resolve leaves no host or addresses from an earlier
  // call.
  host.clear();
  root_path.clear();
  addresses.clear();
  resolved = 0;
  if (!server_host) return 0;
  host.append(server_host);
  root_path.append(server_root_path);
  port = server_port;
  // Always plain HTTP here; TLS is set by the caller after resolving.
  use_tls = 0;
  // A lookup that succeeds but gives no addresses counts as failed.
  resolved = resolver(server_host, &addresses) && !addresses.empty() ? 1 : 0;
  if (!resolved) {
    addresses.clear();
    quen_http_notify_unreachable(server_host, port, "the name lookup failed (no such host, or no name service)");
  }
  return resolved;
}

void quen_http_endpoint::append_path(const char* name, Buffer* path) const {
  path->append(root_path.text);
  // With root "/files", the name "a.txt" and the name "/a.txt" both give "/files/a.txt".
  if (name[0] != '/') path->append("/");
  path->append(name);
}
