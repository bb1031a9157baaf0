// The launcher program: the library reports are made part of the debug log
// and the socket library's TLS start-up, with the update authorities built
// into this program, is handed to the application object (it defers the
// context to the first TLS connection);
// a command line that asks for the launcher's update of itself in the
// background runs that alone, without the toolkit (launcher_background_update.h);
// otherwise the start-up steps that need no display run (so that -h works
// anywhere), the platform layer prepares the toolkit's environment (no
// OpenGL on Linux), and the toolkit runs the application object, whose start-up is
// the rest of the launcher's (launcher_startup.h); from then on the main
// window's timer drives everything.

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/strconv.h>

#include "launcher/launcher_startup.h"
#include "launcher/launcher_update_ca.h"
#include "launcher_core/launcher_background_update.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_platform.h"
#include "quen_socket/quen_ssl.h"
#include "quen_wx/quen_gui_app.h"

wxIMPLEMENT_APP_NO_MAIN(quen_gui_app);

namespace {

// The TLS start-up, trusting the built-in update authorities, if any,
// beside the system's. The context (with the system's authorities, which
// take a while to load) is built by the first HTTPS connection, on the
// update run's thread, not before the window shows.
int tls_startup() {
  quen_ssl_set_builtin_trusted_certificates(reinterpret_cast<const char*>(launcher_update_ca_pem),
                                            launcher_update_ca_pem_size);
  quen_ssl_start_at_first_use();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quen_client_install_debug_log_notify_sink();
  quen_gui_app::tls_startup_function = tls_startup;
  if (launcher_background_update_asked(argc, argv)) return launcher_background_start();
  wxArrayString args;
  for (int i = 0; i < argc; ++i) args.Add(wxString(argv[i], *wxConvFileName));
  launcher_startup_before_display(args, argv);
  quen_gui_app::init_function = launcher_startup;
  quen_platform_prepare_toolkit();
  return wxEntry(argc, argv);
}
