// The addresses of the update servers.
//
// The launcher fetches the manifest and the client executables from the
// update servers named by a single setting: one address, or several
// (mirrors, tried in order; update_run.h) separated by commas, blanks
// after a comma allowed ("a.example.org, b.example.org:8080"). Each
// address is "host" or "host:port" for plain HTTP (port 80 when none is
// given), "http://host[:port]" for the same, or "https://host[:port]" for
// HTTPS (port 443 when none is given); the host and port follow the rules
// of every address the launcher follows (quen_http_location.h): the host
// is a name, an IPv4 address or an IPv6 address in brackets
// ("[2001:db8::1]:8080", "https://[2001:db8::1]"). The build
// supplies the default (the CMake cache variable UPDATE_SERVER); the
// environment variable VELDMARCH_UPDATE_SERVER, when set and not empty,
// takes its place at run time.
//
// Thread safety: the functions keep no state. get_update_server_addresses reads the
// environment, which the launcher never changes once its threads run, so
// any thread may call them.

#ifndef LAUNCHER_CORE_UPDATE_SERVER_SETTING_H
#define LAUNCHER_CORE_UPDATE_SERVER_SETTING_H

#include <string>
#include <vector>

struct Buffer;

// The setting the build was configured with.
extern const char update_server_default_setting[];

// Name of the environment variable that overrides the default.
extern const char update_server_environment_variable[];

// One update server of the setting.
struct update_server_address {
  std::string host;
  int port = 0;     // host order
  int use_tls = 0;  // 1 for https://
};

// Splits the setting in force (the environment variable when it is set to
// a non-empty text, else the default) into its servers, in order.
//
// Returns 1 with every server in *servers. Returns 0 with *servers empty
// when any address is refused: one that carries another scheme than
// http:// or https:// (in any case of letters) or a path (a URL's lone
// root path, "http://host/", is no path), whose host is
// empty, holds a blank, a control character or any other character than
// letters, digits, '-', '.' and '_', or is longer than 255 characters,
// whose brackets hold something other than an IPv6 address or one with a
// zone index, that is an IPv6 address without brackets, or whose text
// after the host's ':' is not a decimal number from 1 to 65535 with
// nothing after it, and an empty address (two commas in a row, or one at
// an end). The reason is logged in plain words (log level above
// 0). A bad setting is never replaced by another value: the caller
// reports the failure.
int get_update_server_addresses(std::vector<update_server_address>* servers);

// Fills *out with the setting's canonical text for host, port and scheme:
// "https://" before the host for TLS, then the host (an IPv6 address in
// brackets), then ":" and the port
// unless it is the scheme's default (80, or 443 for TLS).
void update_server_text(const char* host, int port, int use_tls, Buffer* out);

#endif  // LAUNCHER_CORE_UPDATE_SERVER_SETTING_H
