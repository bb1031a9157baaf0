// The address of the update server.
//
// The launcher fetches the manifest and the client executables from one
// update server, named by a single setting: "host" or "host:port", with
// port 80 when none is given. The build supplies the default (the CMake
// cache variable UPDATE_SERVER); the environment variable
// VELDMARCH_UPDATE_SERVER, when set and not empty, takes its place at run
// time.
//
// Thread safety: the functions keep no state. get_update_server_address
// reads the environment, which the launcher never changes once its threads
// run, so any thread may call them.

#ifndef LAUNCHER_UPDATE_SERVER_SETTING_H
#define LAUNCHER_UPDATE_SERVER_SETTING_H

struct Buffer;

// The setting the build was configured with.
extern const char update_server_default_setting[];

// Name of the environment variable that overrides the default.
extern const char update_server_environment_variable[];

// Splits the setting in force (the environment variable when it is set to
// a non-empty text, else the default) into host and port.
//
// Returns 1 with the host in *host and the port in *port (80 when the
// setting names none). Returns 0 with *host empty and *port 0 when the
// setting carries a scheme ("http://" and "https://" are named as not
// accepted yet) or a path, when the host is empty, holds a blank or a
// control character or is longer than 255 characters, or when the text
// after the first ':' is not a decimal number from 1 to 65535 with nothing
// after it; the reason is logged in plain words (log level above 0). A bad
// setting is never replaced by another value: the caller reports the
// failure.
int get_update_server_address(Buffer* host, int* port);

// Fills *out with the text of the Host header for host and port: the host
// alone for port 80, else host + ":" + port.
void update_server_host_header(const char* host, int port, Buffer* out);

#endif  // LAUNCHER_UPDATE_SERVER_SETTING_H
