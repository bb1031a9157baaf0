// The address of the update server.
//
// The launcher fetches the manifest and the client executables from one
// update server, named by a single setting: "host" or "host:port" for plain
// HTTP (port 80 when none is given), "http://host[:port]" for the same, or
// "https://host[:port]" for HTTPS (port 443 when none is given). The build
// supplies the default (the CMake cache variable UPDATE_SERVER); the
// environment variable VELDMARCH_UPDATE_SERVER, when set and not empty,
// takes its place at run time.
//
// Thread safety: the functions keep no state. get_update_server_address
// reads the environment, which the launcher never changes once its threads
// run, so any thread may call them.

#ifndef LAUNCHER_CORE_UPDATE_SERVER_SETTING_H
#define LAUNCHER_CORE_UPDATE_SERVER_SETTING_H

struct Buffer;

// The setting the build was configured with.
extern const char update_server_default_setting[];

// Name of the environment variable that overrides the default.
extern const char update_server_environment_variable[];

// Splits the setting in force (the environment variable when it is set to
// a non-empty text, else the default) into host, port and scheme.
//
// Returns 1 with the host in *host, the port in *port (80, or 443 for
// https://, when the setting names none) and in *use_tls 1 for https://,
// else 0. Returns 0 with *host empty and *port and *use_tls 0 when the
// setting carries another scheme than http:// or https:// (in any case of
// letters) or a path, when the host is empty, holds a blank, a control
// character or any other character than letters, digits, '-', '.' and '_',
// or is longer than 255 characters, or when the text after the host's ':'
// is not a decimal number from 1 to 65535 with nothing after it; the reason
// is logged in plain words (log level above 0). A bad setting is never
// replaced by another value: the caller reports the failure.
int get_update_server_address(Buffer* host, int* port, int* use_tls);

// Fills *out with the setting's canonical text for host, port and scheme:
// "https://" before the host for TLS, then the host, then ":" and the port
// unless it is the scheme's default (80, or 443 for TLS).
void update_server_text(const char* host, int port, int use_tls, Buffer* out);

#endif  // LAUNCHER_CORE_UPDATE_SERVER_SETTING_H
