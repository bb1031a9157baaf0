#include "launcher_core/update_server_setting.h"

#include <stdlib.h>
#include <string.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_location.h"

#ifndef QUEN_UPDATE_SERVER_DEFAULT
#error "QUEN_UPDATE_SERVER_DEFAULT must be defined by the build"
#endif

const char update_server_default_setting[] = QUEN_UPDATE_SERVER_DEFAULT;
const char update_server_environment_variable[] = "VELDMARCH_UPDATE_SERVER";

namespace {

const char kSeparator = ',';

// Takes a leading scheme off the address of length bytes at *rest,
// setting *use_tls. Returns the reason the address's form is not
// [scheme]host[:port] (another scheme or a path), or null when it may be.
const char* take_scheme(const char** rest, size_t* length, int* use_tls) {
  const std::string address(*rest, *length);
  *use_tls = 0;
  const size_t mark = address.find("://");
  // When the scheme is not accepted, *rest stays as it was, so the "://" is still there for the
  // check below to refuse.
  if (mark != std::string::npos && quen_http_take_scheme(*rest, mark + 1, use_tls)) {
    *rest += mark + 3;
    *length -= mark + 3;
  }
  // An address written as a URL may end in the root path, "/": the same
  // server as without it.
  if (mark != std::string::npos && *length > 0 && (*rest)[*length - 1] == '/') --*length;
  const std::string after(*rest, *length);
  if (after.find("://") != std::string::npos) {
    return "has a scheme other than http:// or https://, which the setting does not accept";
  }
  if (after.find('/') != std::string::npos) {
    return "has a path, which the setting does not accept (give host or host:port, with http:// or https:// "
           "before it if wanted)";
  }
  return nullptr;
}

// The reason the host and port are refused, or null when they are usable.
const char* authority_problem(quen_http_authority found) {
  switch (found) {
    case quen_http_authority::usable:
      return nullptr;
    case quen_http_authority::no_host:
      return "has no host";
    case quen_http_authority::host_too_long:
      return "has a host longer than 255 characters";
    case quen_http_authority::host_blank_or_control:
      return "has a blank or a control character in its host";
    case quen_http_authority::host_bad_character:
      return "has a character in its host that a host name cannot hold (letters, digits, '-', '.' and '_' only)";
    case quen_http_authority::bad_ip_literal:
      return "has brackets around something other than an IPv6 address (write one as [2001:db8::1] or "
             "[2001:db8::1]:8080)";
    case quen_http_authority::ip_zone_index:
      return "has a zone index (the part from '%') in its IPv6 address, which the setting does not accept: give "
             "an address without one";
    case quen_http_authority::ipv6_without_brackets:
      return "has an IPv6 address without brackets (write it as [2001:db8::1], or [2001:db8::1]:8080 with a port)";
    // An empty port and a bad port share the message returned after the switch.
    case quen_http_authority::empty_port:
    case quen_http_authority::bad_port:
      break;
  }
  return "has a bad port (a number from 1 to 65535 is needed)";
}

// Logs at level 1 the whole setting, where it came from and the reason. It clears *out so the
// caller never receives part of a list, and returns 0 for get_update_server_addresses to pass on.
int refuse(const char* setting, const char* source, const char* reason, std::vector<update_server_address>* out) {
  quen_client_log(1, "Error in get_update_server_addresses(), update server setting '%s' (%s) %s.\n", setting,
                  source, reason);
  out->clear();
  return 0;
}

// The reason the address of length bytes at text is refused, or null with
// it in *server.
const char* parse_address(const char* text, size_t length, update_server_address* server) {
  // The length is 0 for ",,", for a leading comma, or for a trailing comma followed only by
  // blanks, because the blanks are skipped before the item is measured.
  if (length == 0) return "has an empty address (two commas in a row, or one at an end)";
  quen_http_url url;
  const char* problem = take_scheme(&text, &length, &url.use_tls);
  if (problem) return problem;
  problem = authority_problem(quen_http_parse_authority(text, length, &url));
  if (problem) return problem;
  // *server is written only after both checks pass, so a refused address leaves it untouched.
  server->host = url.host;
  server->port = url.port;
  server->use_tls = url.use_tls;
  return nullptr;
}

}  // namespace

int get_update_server_addresses(std::vector<update_server_address>* servers) {
  const char* setting = getenv(update_server_environment_variable);
  const char* source = update_server_environment_variable;
  // An empty variable counts as unset. source names the setting actually used, so the error log
  // can show it.
  if (setting == nullptr || *setting == '\0') {
    setting = update_server_default_setting;
    source = "the build's default";
  }
  // The list is cleared first so results from an earlier call never mix with this one.
  servers->clear();
  const char* item = setting;
  for (;;) {
    const char* end = strchr(item, kSeparator);
    // For "a.org, b.org:8080" the first item has length 5. After the comma and the blank are
    // skipped, the second item runs to the end with length 10.
    const size_t length = end ? static_cast<size_t>(end - item) : strlen(item);
    update_server_address server;
    const char* problem = parse_address(item, length, &server);
    if (problem) return refuse(setting, source, problem, servers);
    servers->push_back(server);
    // The loop ends only by returning: with 1 after the last item, or through refuse.
    if (!end) return 1;
    item = end + 1;
    while (*item == ' ') ++item;
  }
}

// Plain HTTP gets no scheme text, which is the bare form the setting accepts. The host and port
// are formatted by quen_http_append_authority.
void update_server_text(const char* host, int port, int use_tls, Buffer* out) {
  out->clear();
  if (use_tls) out->append("https://");
  quen_http_append_authority(host, port, use_tls, out);
}
