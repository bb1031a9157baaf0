// The downloader's way to the server: straight there, or through an HTTP
// proxy (a relay for plain HTTP, a tunnel for HTTPS).

#include <stdio.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_text_escape.h"
#include "quen_socket/quen_connect_failure.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_http_tunnel.h"

namespace {

// Category passed to library_code_notify for refusals and for answers that are not understood;
// failures to connect use kCategoryConnect instead.
const int kCategoryWarning = 2;
const int kCategoryConnect = 128;

// Size of one read of the proxy's answer to CONNECT; its head is small.
const int kTunnelReadSize = 1024;

}  // namespace

// Nonzero only when a proxy list is set and decide gives anything but direct for this scheme, host
// and port. A refused route counts as well as a proxy one, and the chosen address is not kept.
int quen_http_downloader::routed_past_lookup(int tls, const char* host, int server_port) const {
  const quen_http_proxy_address* ignored;
  return reach.proxies && reach.proxies->decide(tls, host, server_port, &ignored) != quen_http_proxy_route::direct;
}

int quen_http_downloader::choose_route() {
  // Cleared first, so a downloader used again never keeps the proxy of an earlier download when
  // this one goes direct.
  proxy = nullptr;
  if (!reach.proxies) return 1;
  const quen_http_proxy_address* chosen = nullptr;
  const quen_http_proxy_route route = reach.proxies->decide(target.use_tls, target.host, target.port, &chosen);
  if (route == quen_http_proxy_route::direct) return 1;
  if (route == quen_http_proxy_route::proxy) {
    proxy = chosen;
    return 1;
  }
  // Any route that is neither direct nor proxy refuses the download as a local failure.
  // chosen->shown is read here, so decide must fill chosen for this route too.
  Buffer url;
  quen_http_url_text(target, &url);
  // Room for a whole URL of up to Buffer::kSize bytes plus the words around it; snprintf cuts
  // anything longer.
  char line[Buffer::kSize + 300];
  snprintf(line, sizeof line, "Not downloading '%s': its proxy setting is %s.", url.text, chosen->shown.c_str());
  library_code_notify(line, kCategoryWarning, 0);
  return fail(quen_http_failure_local);
}

// Tries the addresses through blocking_connect_any within io_timeout_ms and returns its result
// unchanged; callers take a value above 0 as connected. Each attempt is reported under subject
// only when host is a name, not an address literal.
int quen_http_downloader::connect_to_any(const quen_ip_addresses& to, int to_port, const char* host,
                                         const char* subject) {
  quen_connect_report report;
  const int result = connection.blocking_connect_any(to, to_port, io_timeout_ms, &report);
  quen_ip_address literal;
  if (!quen_ip_address_parse(host, &literal)) quen_connect_notify_attempts(subject, report);
  return result;
}

int quen_http_downloader::connect_direct() {
  // TLS is switched on or off before the connect, and the certificate is checked against
  // target.host.
  if (use_ssl) {
    connection.enable_ssl();
    connection.set_expected_host_name(target.host);
  } else {
    connection.disable_ssl();
  }
  char subject[400];
  // %.255s caps the host so that the port still fits in subject.
  snprintf(subject, sizeof subject, "'%.255s' at port %d", target.host, port);
  if (connect_to_any(addresses, port, target.host, subject) > 0) return 1;
  library_code_notify("Error in quen_http_downloader::download(), connect failed.", kCategoryConnect, 0);
  quen_http_notify_unreachable(target.host, port, quen_connect_failure_words(connection));
  // Recorded before the close, while the connection still holds the reason it failed.
  certificate_refused = quen_connect_failure_is_certificate(connection);
  connection.disconnect_close();
  // Ends as quen_http_failure_connect, which quen_http_failure_is_retryable counts as worth
  // another attempt.
  return fail(quen_http_failure_connect);
}

int quen_http_downloader::connect_through_proxy(long long begun_ms) {
  // The proxy's addresses are cached under its host name, so a run of downloads through one proxy
  // asks the resolver once. A failed lookup is already reported by resolve.
  if (proxy_address_host != proxy->host) {
    quen_http_endpoint server;
    if (!server.resolve(proxy->host.c_str(), proxy->port, "")) return fail(quen_http_failure_connect);
    proxy_addresses = server.addresses;
    proxy_address_host = proxy->host;
  }
  // The link to the proxy is always plain; with HTTPS the TLS handshake runs later, inside the
  // tunnel.
  connection.disable_ssl();
  char line[Buffer::kSize + 300];
  snprintf(line, sizeof line, "the proxy %s", proxy->shown.c_str());
  if (connect_to_any(proxy_addresses, proxy->port, proxy->host.c_str(), line) <= 0) {
    snprintf(line, sizeof line, "Cannot reach the proxy %s: %s.", proxy->shown.c_str(),
             quen_connect_failure_words(connection));
    library_code_notify(line, kCategoryConnect, 0);
    connection.disconnect_close();
    return fail(quen_http_failure_connect);
  }
  // Plain HTTP is relayed by the proxy, so being connected is enough.
  if (!use_ssl) return 1;
  if (!open_tunnel(begun_ms)) {
    connection.disconnect_close();
    // Returns 0 without calling fail again, because every failing path of open_tunnel has already
    // gone through fail or stop_at_limit.
    return 0;
  }
  // The certificate must name the server, not the proxy.
  connection.set_expected_host_name(target.host);
  if (connection.blocking_start_tls(io_timeout_ms) > 0) return 1;
  snprintf(line, sizeof line, "through the proxy %s, %s", proxy->shown.c_str(),
           quen_connect_failure_words(connection));
  quen_http_notify_unreachable(target.host, port, line);
  certificate_refused = quen_connect_failure_is_certificate(connection);
  connection.disconnect_close();
  return fail(quen_http_failure_connect);
}

// Sends the CONNECT request, carrying the proxy's authorization text, then feeds the answer to a
// parser capped at max_header_bytes. It reads in kTunnelReadSize blocks under the transfer limits,
// which are counted from begun_ms.
int quen_http_downloader::open_tunnel(long long begun_ms) {
  Buffer request;
  quen_http_tunnel_request_text(target.host, port, proxy->authorization.c_str(), &request);
  if (!write_all(request.text, request.length)) return fail(quen_http_failure_connection);
  quen_http_tunnel_reply reply(max_header_bytes);
  quen_transfer_watch watch(limits, begun_ms, quen_monotonic_ms());
  char block[kTunnelReadSize];
  char line[Buffer::kSize + 300];
  for (;;) {
    long long now = quen_monotonic_ms();
    // Limits are checked before every read, so a proxy that keeps sending nothing still ends at a
    // limit.
    quen_transfer_limit limit = watch.expired(now);
    if (limit != quen_transfer_within_limits) {
      char why[128];
      watch.describe(limit, why, sizeof why);
      snprintf(line, sizeof line, "the proxy %s did not answer: %s", proxy->shown.c_str(), why);
      return stop_at_limit(line);
    }
    // Each wait lasts as long as the watch allows, bounded by io_timeout_ms.
    int count = connection.blocking_read(block, sizeof block, watch.wait_ms(now, io_timeout_ms));
    if (count < 0) {
      snprintf(line, sizeof line, "The proxy %s closed the connection before it opened a tunnel to %s:%d.",
               proxy->shown.c_str(), target.host, port);
      library_code_notify(line, kCategoryWarning, 0);
      return fail(quen_http_failure_connection);
    }
    // No bytes this time: loop back to check the limits again.
    if (count == 0) continue;
    watch.received(count, quen_monotonic_ms());
    int used;
    const quen_http_tunnel_read read = reply.feed(block, count, &used);
    if (read == quen_http_tunnel_read::more) continue;
    if (read == quen_http_tunnel_read::too_long) {
      snprintf(line, sizeof line, "the proxy %s answered with a header of more than %d bytes (the header limit)",
               proxy->shown.c_str(), max_header_bytes);
      return stop_at_limit(line);
    }
    // Only a complete answer with a 2xx status opens the tunnel. For example, 200 opens it, while
    // 407 goes on to be reported as a refusal.
    const bool opened = read == quen_http_tunnel_read::complete && reply.status() / 100 == 2;
    // Bytes past the head of a 2xx answer are refused, not dropped: with count 300 and used 180,
    // the other 120 bytes make the answer not understood.
    if (read == quen_http_tunnel_read::malformed || (opened && used < count)) {
      snprintf(line, sizeof line, "The proxy %s gave an answer to CONNECT that is not understood.",
               proxy->shown.c_str());
      library_code_notify(line, kCategoryWarning, 0);
      return fail(quen_http_failure_response);
    }
    if (opened) return 1;
    notify_proxy_refusal(reply.status(), reply.reason());
    // A refusal ends as quen_http_failure_status, which is not retried.
    return fail(quen_http_failure_status);
  }
}

void quen_http_downloader::notify_proxy_refusal(int status, const char* reason) {
  Buffer url;
  quen_http_url_text(target, &url);
  char line[Buffer::kSize + 600];
  snprintf(line, sizeof line, "The proxy %s refused the download of '%s': HTTP status %d (%s).",
           proxy->shown.c_str(), url.text, status, quen_escaped(reason).text());
  library_code_notify(line, kCategoryWarning, 0);
}
