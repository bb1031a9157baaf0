// The toolkit application object of a GUI program, and the process-wide
// icon bundle its frames share.
//
// quen_gui_app leaves everything the program does at start-up to one
// function that the program registers before it hands control to the
// toolkit (wxEntry): OnInit runs init_function(init_user_data) and lets the
// event loop run only when that returns non-zero. The start-up function may
// also end the process itself. The network start-up likewise runs the TLS
// start-up that the program registers, so that this library does not
// depend on the socket library.
//
// Thread safety: main thread only. The registration is done before wxEntry;
// the icon bundle is filled before the first frame is made.

#ifndef QUEN_WX_QUEN_GUI_APP_H
#define QUEN_WX_QUEN_GUI_APP_H

#include <wx/app.h>
#include <wx/iconbndl.h>

class quen_gui_app : public wxApp {
 public:
  // Runs init_function(init_user_data). Returns true when it returned
  // non-zero (the event loop then runs), false when it returned 0 or none is
  // registered.
  bool OnInit() override;
  // Logs the exit banner (log level 3) and returns 0. Runs only when the
  // event loop ends by itself, not when the process calls exit().
  int OnExit() override;

  // Ignores SIGPIPE for the whole process, so that a peer closing a
  // connection shows as a write error, then sets up the process-wide TLS
  // context through tls_startup_function. Returns 1; 0 when TLS did not
  // start (the function returned 0, or none is registered), after logging
  // "Boot failed, SSL startup is broken." (level above 0).
  static int quen_gui_app_network_startup();

  // &global_frame_icons once an icon has been added, else null.
  static wxIconBundle* quen_gui_app_get_frame_icon_bundle();
  // Adds icon to global_frame_icons; frames made afterwards show it.
  static void quen_gui_app_set_frame_icon(wxIcon& icon);

  // The icons given to every quen_frame; empty until an icon is added.
  static wxIconBundle global_frame_icons;
  // 1 once an icon has been added to global_frame_icons.
  static int global_frame_icons_built;

  // The program's start-up, called by OnInit with init_user_data; returns
  // non-zero when the event loop is to run. Null until the program sets it.
  static int (*init_function)(void* user_data);
  static void* init_user_data;

  // Sets up the process-wide TLS context for quen_gui_app_network_startup
  // and returns 1, or 0 on failure; a program with network connections
  // registers its socket library's start-up here (quen_ssl_startup) before
  // wxEntry. Null until the program sets it.
  static int (*tls_startup_function)();
};

#endif  // QUEN_WX_QUEN_GUI_APP_H
