// The endpoints an update run talks to, from the update servers of the
// setting (update_server_setting.h): each server looked up once, unless
// the proxies send it through a proxy, which looks it up then. A server
// that cannot be looked up gives an endpoint that is not resolved, which a
// run treats as a server that is down.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef LAUNCHER_CORE_UPDATE_SERVER_ENDPOINTS_H
#define LAUNCHER_CORE_UPDATE_SERVER_ENDPOINTS_H

#include <vector>

#include "launcher_core/update_server_setting.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_socket/quen_http_proxy.h"

// Fills (*endpoints)[i] for servers[i], each with root_path, through
// proxies (null: none). REQUIRES: endpoints holds servers.size() endpoints
// as constructed.
void update_server_endpoints(const std::vector<update_server_address>& servers,
                             const quen_http_proxy_settings* proxies, const char* root_path,
                             std::vector<quen_http_endpoint>* endpoints);

#endif  // LAUNCHER_CORE_UPDATE_SERVER_ENDPOINTS_H
