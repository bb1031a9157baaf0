// The record a launcher keeps beside each launcher build it downloaded:
// how often a start handed over to that build without the build showing
// that it works, and whether it has shown that (launcher_handover.h says
// what each means for the choice of launcher).
//
// The file holds one line, "tries=N trusted=0\n" or "... trusted=1\n",
// N a decimal number from 0 to kLauncherTrialMostTries without leading
// zeros; anything else is damaged. It is replaced as a whole through
// quen_atomic_file.h, never written through a link planted at its name.
// No messages are written: callers report failures in their own words.
//
// Thread safety: no state; the caller serialises writes of one path.

#ifndef LAUNCHER_CORE_LAUNCHER_TRIAL_RECORD_H
#define LAUNCHER_CORE_LAUNCHER_TRIAL_RECORD_H

#include <string>

#include "quen_manifest/update_protocol.h"

// The record's file name inside a build's folder, which no build may have.
const char launcher_trial_record_name[] = UPDATE_LAUNCHER_TRIAL_NAME;

// The highest number of tries a record holds; counting stops there.
const int kLauncherTrialMostTries = 99;

struct launcher_trial_record {
  int tries = 0;         // hand-overs that did not end in trust
  bool trusted = false;  // the build opened its window and finished an update run
};

enum class launcher_trial_read_result {
  ok,       // *record holds the file's record
  none,     // no file at the path: *record is a fresh record
  damaged,  // the file cannot be read or holds anything else; *record unchanged
};

// The record's text, and the record of text (ok or damaged only).
std::string launcher_trial_record_format(const launcher_trial_record& record);
[[nodiscard]] launcher_trial_read_result launcher_trial_record_parse(const std::string& text,
                                                                     launcher_trial_record* record);

// Reads the record at path, never through a symbolic link (a link is
// damaged).
[[nodiscard]] launcher_trial_read_result launcher_trial_record_read(const char* path, launcher_trial_record* record);

// Replaces the file at path by record (tries above the most are stored as
// the most). Returns 1 when it is on disk; 0 when it could not be written,
// the old file staying as it was.
[[nodiscard]] int launcher_trial_record_write(const char* path, const launcher_trial_record& record);

#endif  // LAUNCHER_CORE_LAUNCHER_TRIAL_RECORD_H
