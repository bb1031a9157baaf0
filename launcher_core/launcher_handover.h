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
// finds the marker naming itself was handed over to and never hands over
// again.
//
// The try is recorded before the hand-over, and what the start of the
// build then comes to decides what becomes of it (launcher_trial_judge):
// only the build's own failure leaves it counted, so that nothing the
// world does (a network or server that refuses, a wrong clock, a quit)
// can set a working build aside. A build is trusted once it has opened
// its window and come to the end of an update run that verified a
// manifest. One whose tries reach kLauncherHandoverMostTries without that
// is set aside for good: only a newer build is tried after it, and
// meanwhile the next older usable build, or the installed launcher, runs.
// The newest trusted build, every build newer than it, and the installed
// launcher are kept; older builds are removed.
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

// How a start of a build on trial ended, as far as its window saw it. A
// crash, a hang or an end before the update run's result leaves no such
// end: the try recorded at the hand-over stays counted.
enum class launcher_trial_end {
  run_ended,  // its update run ended (or was skipped) with a result
  quit,       // the player quit (Q) before that
  skipped,    // the player started the game at once (S) before that
  gave_up,    // another launcher held the update lock, so it ran no update
};

// What a start does to the trial of the build that runs.
enum class launcher_trial_outcome {
  trusted,  // it has shown that it works: trusted from now on
  undone,   // the world stopped it, not a fault of its own: its try is taken back
  counted,  // its own failure: the try stays counted
};

// The outcome of a start of a build on trial that ended with end, and for
// run_ended with result. A run that verified a manifest passes (done, and
// also a download or a disk that failed after it: the build fetched and
// believed the signed manifest with its own keys and came to the end of
// its run, so it works; the file or the disk is the server's or the
// machine's). keys_superseded is the build's own failure: a build
// published without the operators' current key must not run for ever
// without updating. Every other result (the server unreachable, a refused
// or expired manifest, a damaged record, an unusable setting, folder or
// lock), a quit, a start of the game at once and another launcher's lock
// are the world's doing.
[[nodiscard]] launcher_trial_outcome launcher_trial_judge(launcher_trial_end end, update_run_result result);

// The builds to remove, given builds (any order) and the installed
// launcher's name: those not newer than the installed launcher and those
// older than the newest trusted build. running_name, the build running
// now, is never among them.
std::vector<std::string> launcher_handover_removable(const std::string& installed_name,
                                                     const std::string& running_name,
                                                     const std::vector<launcher_build>& builds);

enum class launcher_handover_mark {
  none,           // no marker: a start of its own
  this_launcher,  // the marker names this launcher: it was handed over to
  stray,          // a marker that names another launcher, or none: ignored
};

// What the marker's value as found in the environment (null: none) says to
// the launcher whose published name is own_name. Only a hand-over to this
// very build sets the marker to its name, so any other value was not set
// by a hand-over to it and is not believed.
[[nodiscard]] launcher_handover_mark launcher_handover_marked(const char* value, const std::string& own_name);

#endif  // LAUNCHER_CORE_LAUNCHER_HANDOVER_H
