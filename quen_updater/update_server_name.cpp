/*
 * Writes the scheme from use_tls, then the host and port through quen_http_append_authority.
 */
#include "quen_updater/update_server_name.h"

#include "quen_socket/quen_http_location.h"

void update_server_name(const quen_http_endpoint& server, Buffer* out) {
  out->append(server.use_tls ? "https://" : "http://");
  quen_http_append_authority(server.host.text, server.port, server.use_tls, out);
}
