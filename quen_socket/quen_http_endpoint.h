// An HTTP server a client fetches from, looked up once.
//
// quen_http_endpoint holds everything a run of downloads needs to reach
// one server: the host (the text of the Host header and, with TLS, the
// name the certificate must carry), the port, the scheme (plain HTTP, or
// TLS once a caller asks for it), the root path below which its files lie,
// and the address the host resolved to. A client resolves it once and
// hands it to every download of the run (quen_http_downloader::
// set_endpoint), so a run asks the resolver once, not once per file.
//
// Thread safety: none; an endpoint belongs to one thread at a time. The
// lookup in resolve blocks its thread for as long as the resolver takes:
// never call it from the GUI thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H
#define QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H

#include <netinet/in.h>

#include "quen_core/quen_string.h"

class quen_http_endpoint {
 public:
  // Empty host and root path, port 0, plain HTTP, not resolved.
  quen_http_endpoint();

  // Stores host, port and root_path (plain HTTP) and looks host up (a
  // name or a dotted-quad address, quen_dns_blocking_lookup). Returns 1
  // when the address is known; 0 when host is null or the lookup failed
  // (reported in plain words, category 128), in which case resolved stays
  // 0 and no download may use the endpoint.
  int resolve(const char* host, int port, const char* root_path);

  // Appends the path of name on the server to path: root_path + "/" +
  // name, without the added "/" when name begins with one.
  void append_path(const char* name, Buffer* path) const;

  Buffer host;           // Host header text; the certificate's name with TLS
  int port;              // host order
  int use_tls;           // 0: plain HTTP; 1: TLS
  Buffer root_path;      // directory of the files on the server
  sockaddr_in address;   // the host's address, once resolved
  int resolved;          // 1 once resolve has succeeded
};

// Reports, in plain words, that host at port cannot be reached and why
// (category 128): "Cannot reach the server 'HOST' at port PORT: WHY."
void quen_http_notify_unreachable(const char* host, int port, const char* why);

#endif  // QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H
