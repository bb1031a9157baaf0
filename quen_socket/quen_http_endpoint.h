// An HTTP server a client fetches from, looked up once.
//
// quen_http_endpoint holds everything a run of downloads needs to reach
// one server: the host (the text of the Host header and, with TLS, the
// name the certificate must carry), the port, the scheme (plain HTTP, or
// TLS once a caller asks for it), the root path below which its files lie,
// and the addresses the host resolved to (IPv6 and IPv4, in the resolver's
// order; a download tries them as quen_connect_plan.h orders them). A
// client resolves it once and hands it to every download of the run
// (quen_http_downloader::set_endpoint), so a run asks the resolver once,
// not once per file.
//
// Thread safety: none; an endpoint belongs to one thread at a time. The
// lookup in resolve blocks its thread for as long as the resolver takes:
// never call it from the GUI thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H
#define QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H

#include "quen_core/quen_string.h"
#include "quen_socket/quen_dns_utils.h"

class quen_http_endpoint {
 public:
  // Empty host and root path, port 0, plain HTTP, not resolved.
  quen_http_endpoint();

  // Stores host, port and root_path (plain HTTP) and looks host up (a
  // name, or an address literal without brackets) through resolver.
  // Returns 1 when its addresses are known; 0 when host is null or the
  // lookup failed (reported in plain words, category 128), in which case
  // resolved stays 0 and no download may use the endpoint.
  int resolve(const char* host, int port, const char* root_path,
              quen_dns_resolver resolver = quen_dns_blocking_lookup_all);

  // Appends the path of name on the server to path: root_path + "/" +
  // name, without the added "/" when name begins with one.
  void append_path(const char* name, Buffer* path) const;

  Buffer host;                  // a name, or an address without brackets; the certificate's name with TLS
  int port;                     // host order
  int use_tls;                  // 0: plain HTTP; 1: TLS
  Buffer root_path;             // directory of the files on the server
  quen_ip_addresses addresses;  // the host's addresses (ports 0), once resolved
  int resolved;                 // 1 once resolve has succeeded
};

// Reports, in plain words, that host at port cannot be reached and why
// (category 128): "Cannot reach the server 'HOST' at port PORT: WHY."
void quen_http_notify_unreachable(const char* host, int port, const char* why);

#endif  // QUEN_SOCKET_QUEN_HTTP_ENDPOINT_H
