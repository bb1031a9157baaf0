// How the log names an update server: "http://host[:port]" or
// "https://host[:port]", the port only when it is not the scheme's default.
//
// Stateless; any thread.

#ifndef QUEN_UPDATER_UPDATE_SERVER_NAME_H
#define QUEN_UPDATER_UPDATE_SERVER_NAME_H

#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_endpoint.h"

// Appends server's name to *out.
void update_server_name(const quen_http_endpoint& server, Buffer* out);

#endif  // QUEN_UPDATER_UPDATE_SERVER_NAME_H
