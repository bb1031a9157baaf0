#include "launcher/update_server_setting.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"

#ifndef QUEN_UPDATE_SERVER_DEFAULT
#error "QUEN_UPDATE_SERVER_DEFAULT must be defined by the build"
#endif

const char update_server_default_setting[] = QUEN_UPDATE_SERVER_DEFAULT;
const char update_server_environment_variable[] = "VELDMARCH_UPDATE_SERVER";

namespace {

const int kDefaultPort = 80;
const int kMostHostCharacters = 255;

// The reason the host text is unusable, or null when it is fine.
const char* host_problem(const char* host, size_t length) {
  if (length == 0) return "has no host";
  if (length > static_cast<size_t>(kMostHostCharacters)) return "has a host longer than 255 characters";
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c <= ' ' || c == 127) return "has a blank or a control character in its host";
  }
  return nullptr;
}

// Schemes a setting may not carry yet: the launcher speaks plain HTTP to
// the host and port it is given.
const char* const kSchemesNotAcceptedYet[] = {"http://", "https://"};

// The reason a setting is not of the form "host" or "host:port" (a scheme
// or a path), or null when it may be.
const char* form_problem(const char* setting) {
  for (const char* scheme : kSchemesNotAcceptedYet) {
    if (strncasecmp(setting, scheme, strlen(scheme)) == 0) {
      return "has a scheme, which the setting does not accept yet (give host or host:port)";
    }
  }
  if (strstr(setting, "://")) return "has a scheme, which the setting does not accept (give host or host:port)";
  if (strchr(setting, '/')) return "has a path, which the setting does not accept (give host or host:port)";
  return nullptr;
}

// The port written as text, or 0 when it is not a plain decimal number
// from 1 to 65535.
int port_of(const char* text) {
  if (*text == '\0') return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
  }
  int value = 0;
  if (!is_int(text, &value) || value < 1 || value > 65535) return 0;
  return value;
}

int refuse(const char* setting, const char* source, const char* reason, Buffer* host, int* port) {
  if (quen_client_debug_log_level > 0) {
    quen_client_debug_log_function(
        "Error in get_update_server_address(), update server setting '%s' (%s) %s.\n", setting, source,
        reason);
  }
  host->clear();
  *port = 0;
  return 0;
}

}  // namespace

int get_update_server_address(Buffer* host, int* port) {
  const char* setting = getenv(update_server_environment_variable);
  const char* source = update_server_environment_variable;
  if (setting == nullptr || *setting == '\0') {
    setting = update_server_default_setting;
    source = "the build's default";
  }
  const char* form = form_problem(setting);
  if (form) return refuse(setting, source, form, host, port);
  const char* colon = strchr(setting, ':');
  size_t host_length = colon ? static_cast<size_t>(colon - setting) : strlen(setting);
  const char* problem = host_problem(setting, host_length);
  if (problem) return refuse(setting, source, problem, host, port);
  int value = kDefaultPort;
  if (colon) {
    value = port_of(colon + 1);
    if (value == 0) {
      return refuse(setting, source, "has a bad port (a number from 1 to 65535 is needed)", host, port);
    }
  }
  host->clear();
  for (size_t i = 0; i < host_length; ++i) host->append_char(setting[i]);
  *port = value;
  return 1;
}

void update_server_host_header(const char* host, int port, Buffer* out) {
  out->clear();
  out->append(host);
  if (port == kDefaultPort) return;
  char number[16];
  snprintf(number, sizeof(number), ":%d", port);
  out->append(number);
}
