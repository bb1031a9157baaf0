// The hand-over at start-up: the installed launcher, before it handles its
// command line or opens a window, runs the newest launcher build it
// downloaded instead of itself, when one is usable (launcher_handover.h
// says which; launcher_build_paths.h where the builds are kept).
//
// A start that finds the marker naming this launcher was handed over to
// and looks at nothing else; a marker that names anything else is ignored
// (one line). A launcher built without update keys never hands over and
// never removes a build (one line when there is a launchers folder).
// Otherwise the launchers folder is believed only when it is missing or
// private to this user, after the repair of one of this user's that group
// or others may write (launcher_check_builds_folder, launcher_build_check.h);
// one that is not this user's could hold anything: nothing is handed over,
// and the log says why in one line. Each folder in it whose name may be a
// file's name and that is a private folder of this user's is a build; its
// trial record gives its standing. Any other folder in it is skipped, one
// line each. Only the chosen build's bytes are
// checked, as a client's are before its boot (launcher_boot_check.h)
// against its entry in the build's own local manifest; a build that fails
// is logged and not run, and the choice is made again without it. Builds
// that the rules no longer keep are removed, each a whole folder, each
// logged. The build chosen gets one more try in its record (when that
// cannot be written nothing is handed over), the marker is set in the
// environment, and the descriptor that was hashed is executed with this
// process's arguments, argument 0 the build's path. A failed exec is
// logged, the marker taken back, and this launcher runs.
//
// Log lines go to the debug log (quen_client_log, level 1).
//
// Thread safety: main thread, at start-up, before any other thread runs
// (it changes the environment).

#ifndef LAUNCHER_CORE_LAUNCHER_HANDOVER_START_H
#define LAUNCHER_CORE_LAUNCHER_HANDOVER_START_H

#include <string>

enum class launcher_handover_start_result {
  run_self,     // this launcher runs: nothing usable to hand over to, or
                // the hand-over failed
  handed_over,  // this launcher was handed over to (the marker was set)
};

struct launcher_handover_start {
  launcher_handover_start_result result = launcher_handover_start_result::run_self;
  // For handed_over: the build this launcher runs as (its own name).
  std::string build;
};

// The hand-over for a start of the launcher own_name (its published name,
// launcher_own_name()) in the configuration directory config_dir, which
// updates itself when it was built with update keys (updates_itself), with
// marker the marker's value in the environment (null: not set) and argv
// the process's arguments (null-terminated). Returns only when this
// launcher is to run.
launcher_handover_start launcher_handover_at_start(const char* config_dir, const std::string& own_name,
                                                   bool updates_itself, const char* marker, char* const argv[]);

#endif  // LAUNCHER_CORE_LAUNCHER_HANDOVER_START_H
