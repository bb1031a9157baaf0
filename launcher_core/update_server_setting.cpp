#include "launcher_core/update_server_setting.h"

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

const int kPlainPort = 80;
const int kTlsPort = 443;
const int kMostHostCharacters = 255;

// The schemes a setting may begin with.
struct scheme {
  const char* prefix;
  int use_tls;
};
const scheme kSchemes[] = {{"http://", 0}, {"https://", 1}};

// Letters and digits (ASCII, whatever the locale), '-', '.' and '_'.
bool is_host_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// The reason the host text is unusable, or null when it is fine.
const char* host_problem(const char* host, size_t length) {
  if (length == 0) return "has no host";
  if (length > static_cast<size_t>(kMostHostCharacters)) return "has a host longer than 255 characters";
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c <= ' ' || c == 127) return "has a blank or a control character in its host";
  }
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (!is_host_character(c)) {
      return "has a character in its host that a host name cannot hold (letters, digits, '-', '.' and '_' only)";
    }
  }
  return nullptr;
}

// Takes a leading scheme off *rest, setting *use_tls. Returns the reason
// the setting's form is not [scheme]host[:port] (another scheme or a path),
// or null when it may be.
const char* take_scheme(const char** rest, int* use_tls) {
  *use_tls = 0;
  for (const scheme& known : kSchemes) {
    size_t length = strlen(known.prefix);
    if (strncasecmp(*rest, known.prefix, length) == 0) {
      *rest += length;
      *use_tls = known.use_tls;
      break;
    }
  }
  if (strstr(*rest, "://")) {
    return "has a scheme other than http:// or https://, which the setting does not accept";
  }
  if (strchr(*rest, '/')) {
    return "has a path, which the setting does not accept (give host or host:port, with http:// or https:// "
           "before it if wanted)";
  }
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

int refuse(const char* setting, const char* source, const char* reason, Buffer* host, int* port, int* use_tls) {
  if (quen_client_debug_log_level > 0) {
    quen_client_debug_log_function(
        "Error in get_update_server_address(), update server setting '%s' (%s) %s.\n", setting, source,
        reason);
  }
  host->clear();
  *port = 0;
  *use_tls = 0;
  return 0;
}

}  // namespace

int get_update_server_address(Buffer* host, int* port, int* use_tls) {
  const char* setting = getenv(update_server_environment_variable);
  const char* source = update_server_environment_variable;
  if (setting == nullptr || *setting == '\0') {
    setting = update_server_default_setting;
    source = "the build's default";
  }
  const char* rest = setting;
  int tls = 0;
  const char* form = take_scheme(&rest, &tls);
  if (form) return refuse(setting, source, form, host, port, use_tls);
  const char* colon = strchr(rest, ':');
  size_t host_length = colon ? static_cast<size_t>(colon - rest) : strlen(rest);
  const char* problem = host_problem(rest, host_length);
  if (problem) return refuse(setting, source, problem, host, port, use_tls);
  int value = tls ? kTlsPort : kPlainPort;
  if (colon) {
    value = port_of(colon + 1);
    if (value == 0) {
      return refuse(setting, source, "has a bad port (a number from 1 to 65535 is needed)", host, port, use_tls);
    }
  }
  host->clear();
  for (size_t i = 0; i < host_length; ++i) host->append_char(rest[i]);
  *port = value;
  *use_tls = tls;
  return 1;
}

void update_server_text(const char* host, int port, int use_tls, Buffer* out) {
  out->clear();
  if (use_tls) out->append("https://");
  out->append(host);
  if (port == (use_tls ? kTlsPort : kPlainPort)) return;
  char number[16];
  snprintf(number, sizeof(number), ":%d", port);
  out->append(number);
}
