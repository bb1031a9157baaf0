/*
 * Fills one endpoint per update server. A server the proxies route other than direct keeps its
 * unresolved host and port for the proxy; any other server is resolved here, and each endpoint
 * takes the server's TLS choice.
 */
#include "launcher_core/update_server_endpoints.h"

void update_server_endpoints(const std::vector<update_server_address>& servers,
                             const quen_http_proxy_settings* proxies, const char* root_path,
                             std::vector<quen_http_endpoint>* endpoints) {
  for (size_t i = 0; i < servers.size(); ++i) {
    const update_server_address& server = servers[i];
    // Slots are written by index, so endpoints must already hold servers.size() entries.
    quen_http_endpoint& endpoint = (*endpoints)[i];
    const quen_http_proxy_address* proxy = nullptr;
    if (proxies && proxies->decide(server.use_tls, server.host.c_str(), server.port, &proxy) !=
                       quen_http_proxy_route::direct) {
      endpoint.host.append(server.host.c_str());
      endpoint.port = server.port;
      endpoint.root_path.append(root_path);
    } else {
      endpoint.resolve(server.host.c_str(), server.port, root_path);
    }
    endpoint.use_tls = server.use_tls;
  }
}
