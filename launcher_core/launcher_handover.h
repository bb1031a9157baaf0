// Which launcher a start runs, and when a downloaded launcher build is
// trusted, set aside or removed: the rules of the hand-over as plain
// logic, without a display or a file system (the caller reads the folders
// and records and carries out the result).
//
// Launcher builds that a launcher downloads are kept in a folder of their
// own in the configuration directory, launcher_handover_folder_name, one
// folder per build named as published, holding the build under the same
// name and its trial record (launcher_trial_record.h). The launcher the
// player installed is never written.
//
// A start of the installed launcher hands over, before it opens its
// window, to the newest downloaded build that is newer than itself, whose
// bytes still match its entry and that is not set aside; it records one
// more try in that build's record first, and does not hand over when that
// record cannot be written (a build that fails at once could otherwise be
// tried for ever). It passes on its arguments and sets the environment
// variable launcher_handover_marker to the build's name: a launcher that
// finds the marker was handed over to and never hands over again.
//
// A build is trusted once it has opened its window and finished an update
// run that verified a manifest or failed cleanly to reach the server
// (launcher_trial_passed). One handed over to kLauncherHandoverMostTries
// times without that is set aside for good: only a newer build is tried
// after it, and meanwhile the next older usable build, or the installed
// launcher, runs. The newest trusted build, every build newer than it, and
// the installed launcher are kept; older builds are removed.
//
// Thread safety: constants and pure functions; any thread.

#ifndef LAUNCHER_CORE_LAUNCHER_HANDOVER_H
#define LAUNCHER_CORE_LAUNCHER_HANDOVER_H

#include <string>
#include <vector>

#include "launcher_core/launcher_trial_record.h"
#include "quen_updater/update_run_result.h"

// The folder of the downloaded launcher builds in the configuration
// directory.
const char launcher_handover_folder_name[] = "launchers";

// The environment variable that tells a launcher it was handed over to;
// its value is the build's name.
const char launcher_handover_marker[] = "VELDMARCH_LAUNCHER_HANDED_OVER_TO";

// Hand-overs without trust after which a build is set aside.
const int kLauncherHandoverMostTries = 2;

enum class launcher_standing {
  on_trial,   // may still be handed over to
  trusted,    // has shown that it works
  set_aside,  // failed its tries, or its record is damaged: never run
};

// A build's standing from its trial record as read (a damaged record sets
// the build aside, so that a record that cannot be read cannot make a
// failing build run for ever).
[[nodiscard]] launcher_standing launcher_handover_standing(launcher_trial_read_result read,
                                                           const launcher_trial_record& record);

// One downloaded build, as the caller found it.
struct launcher_build {
  std::string name;             // as published: its folder's and its file's name
  bool bytes_match = false;     // the file's size and digest match its manifest entry
  launcher_standing standing = launcher_standing::on_trial;
};

enum class launcher_handover_decision {
  run_self,      // no build to hand over to: this launcher opens its window
  hand_over,     // record a try for the chosen build, then run it
  handed_over,   // this launcher was handed over to: it runs itself, whatever is newer
};

// Chooses for a start of the launcher named own_name (the installed
// launcher's published name), handed_over when it found the marker, among
// builds (any order). On hand_over, *chosen is the build's name; otherwise
// it is left as it was.
[[nodiscard]] launcher_handover_decision launcher_handover_choose(const std::string& own_name, bool handed_over,
                                                                  const std::vector<launcher_build>& builds,
                                                                  std::string* chosen);

// The record after a hand-over to its build: one more try.
launcher_trial_record launcher_handover_tried(launcher_trial_record record);

// Whether a run of a build has earned its trust: its window opened and its
// update run ended with result after a verified manifest (done, or a
// download or the disk that failed afterwards) or after failing cleanly to
// reach the server.
[[nodiscard]] bool launcher_trial_passed(bool window_opened, update_run_result result);

// The builds to remove, given builds (any order) and the installed
// launcher's name: those not newer than the installed launcher and those
// older than the newest trusted build. running_name, the build running
// now, is never among them.
std::vector<std::string> launcher_handover_removable(const std::string& installed_name,
                                                     const std::string& running_name,
                                                     const std::vector<launcher_build>& builds);

// The marker's value as found in the environment (null: none) into
// *name. Returns true when it says this launcher was handed over to: any
// value that is set, even empty or a name no build may have (*name is
// then left empty, and no record is written for it).
[[nodiscard]] bool launcher_handover_marked(const char* value, std::string* name);

#endif  // LAUNCHER_CORE_LAUNCHER_HANDOVER_H
