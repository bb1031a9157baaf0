// The launcher's start-up, in two steps. The first needs no display and
// runs before the toolkit opens one: configuration directory, debug log,
// the hand-over to a newer launcher build (launcher_handover_start.h: a
// start that hands over ends there, its arguments passed on), network,
// launcher.cfg, paths, the command line (so that -h and a bad option are
// answered on a machine without a display) and whether the executables
// folder is trusted (launcher_executables_trust.h), before the second step
// repairs its mode. The second is run
// by the application object's OnInit (the program registers it as
// quen_gui_app::init_function): splash image, frame and its placement (its
// control told which build this launcher runs as after a hand-over), the
// check of the client to boot made during the window's wait
// (launcher_early_check.h, on a thread of its own), the updater lock and
// the first update run.
//
// Thread safety: main thread, before the event loop and before any other
// thread runs; the second step starts the early check's thread and the
// updater thread.

#ifndef LAUNCHER_LAUNCHER_STARTUP_H
#define LAUNCHER_LAUNCHER_STARTUP_H

#include <wx/arrstr.h>

// The first step; args is the command line, argument 0 the executable
// name, and argv the same arguments as main got them (null-terminated),
// for a hand-over. Returns 1 when start-up is to go on. Ends the process
// itself with exit code 1 when the configuration directory cannot be set up (after
// "Boot failed, unable to get at system config directory." on the standard
// output) or on an unknown command line option, and with exit code 0 after
// the help text.
int launcher_startup_before_display(const wxArrayString& args, char* const argv[]);

// Instead of both steps, the start-up of the launcher's update of itself
// in the background (launcher_background_update.h), for the command line
// launcher_background_update_asked takes: the configuration directory, the
// log (at level 1: only the update's own lines), TLS, launcher.cfg and the
// paths as the first step sets them, but no hand-over, no command line and
// no display; then its work. Returns the process's exit status.
int launcher_background_start();

// The second step. REQUIRES: launcher_startup_before_display returned 1.
// user_data is not used. Returns 1 with the frame shown, its timer running,
// the early check started and, when the updater lock was free, the update
// run started on its thread (otherwise the timer retries the lock). Ends the process itself with
// exit code 1 when the updater thread cannot be started.
int launcher_startup(void* user_data);

// Decodes the embedded splash PNG into splash_screen_bitmap. Needs the
// toolkit's PNG handler; a failed decode leaves an invalid bitmap, which
// draws nothing.
void construct_all_images();

#endif  // LAUNCHER_LAUNCHER_STARTUP_H
