/*
 * Defines the static registration slots and shared icon bundle of quen_gui_app, which stay null,
 * zero or empty until the program fills them, and the hooks that call through them.
 */
#include "quen_wx/quen_gui_app.h"

#include <signal.h>

#include "quen_client_core/quen_client_debug_log.h"

wxIconBundle quen_gui_app::global_frame_icons;
int quen_gui_app::global_frame_icons_built = 0;
int (*quen_gui_app::init_function)(void*) = nullptr;
void* quen_gui_app::init_user_data = nullptr;
int (*quen_gui_app::tls_startup_function)() = nullptr;

bool quen_gui_app::OnInit() { return init_function != nullptr && init_function(init_user_data) != 0; }

int quen_gui_app::OnExit() {
  quen_client_log(3, "--------------------------- LAUNCHER EXIT --------------------------\n");
  return 0;
}

int quen_gui_app::quen_gui_app_network_startup() {
  // SIGPIPE stays ignored even when the TLS start-up that follows fails.
  signal(SIGPIPE, SIG_IGN);
  if (tls_startup_function != nullptr && tls_startup_function()) return 1;
  quen_client_log(1, "Boot failed, SSL startup is broken.\n");
  return 0;
}

wxIconBundle* quen_gui_app::quen_gui_app_get_frame_icon_bundle() {
  return global_frame_icons_built ? &global_frame_icons : nullptr;
}

void quen_gui_app::quen_gui_app_set_frame_icon(wxIcon& icon) {
  global_frame_icons.AddIcon(icon);
  // The flag is set only after an icon is added, so the getter never hands out an empty bundle.
  global_frame_icons_built = 1;
}
