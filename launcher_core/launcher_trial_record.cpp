/*
 * Turns a trial record into its one-line text and back, and reads or replaces the record's file. A
 * text read from disk is accepted only when formatting the parsed record gives back the same
 * bytes, so format alone defines what a valid file looks like.
 */
#include "launcher_core/launcher_trial_record.h"

#include <stdio.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_small_file.h"

namespace {

// The longest record and one byte to see that a longer file is too long.
const size_t kReadMost = 32;

}  // namespace

std::string launcher_trial_record_format(const launcher_trial_record& record) {
  // Clamps tries into 0..kLauncherTrialMostTries before printing: a record with 150 tries writes
  // "tries=99", and one with a negative count writes "tries=0".
  const int tries = record.tries < 0 ? 0 : record.tries > kLauncherTrialMostTries ? kLauncherTrialMostTries
                                                                                  : record.tries;
  return "tries=" + std::to_string(tries) + " trusted=" + (record.trusted ? "1" : "0") + "\n";
}

launcher_trial_read_result launcher_trial_record_parse(const std::string& text, launcher_trial_record* record) {
  // The text is taken only when it is exactly what its record formats to:
  // no sign, leading zero, blank or other byte gets through.
  int tries = -1;
  int trusted = -1;
  // A text of kReadMost bytes or more is refused before scanning; %2d takes at most two digits, so
  // a three-digit count breaks the match and sscanf returns fewer than 2.
  if (text.size() >= kReadMost || sscanf(text.c_str(), "tries=%2d trusted=%1d", &tries, &trusted) != 2 ||
      tries < 0 || (trusted != 0 && trusted != 1)) {
    return launcher_trial_read_result::damaged;
  }
  const launcher_trial_record read{tries, trusted == 1};
  // "tries=05 trusted=1\n" scans as 5 and 1 but formats to "tries=5 trusted=1\n", so the mismatch
  // marks it damaged; a missing final newline is caught the same way.
  if (launcher_trial_record_format(read) != text) return launcher_trial_read_result::damaged;
  *record = read;
  return launcher_trial_read_result::ok;
}

launcher_trial_read_result launcher_trial_record_read(const char* path, launcher_trial_record* record) {
  // At most kReadMost bytes come back, and a text of that full length is one that parse refuses as
  // too long.
  char text[kReadMost];
  size_t length = 0;
  switch (quen_small_file_read(path, text, sizeof text, &length)) {
    case quen_small_file_result::ok:
      return launcher_trial_record_parse(std::string(text, length), record);
    case quen_small_file_result::none:
      *record = launcher_trial_record();
      return launcher_trial_read_result::none;
    case quen_small_file_result::unreadable:
      // An unreadable file falls through to damaged and leaves *record untouched.
      break;
  }
  return launcher_trial_read_result::damaged;
}

int launcher_trial_record_write(const char* path, const launcher_trial_record& record) {
  FILE* file = quen_atomic_file_open(path, quen_atomic_file_fopen_mode);
  if (!file) return 0;
  const std::string text = launcher_trial_record_format(record);
  fwrite(text.data(), 1, text.size(), file);
  // The text replaces the file at path only if this commit succeeds; its result is what the caller
  // gets.
  return quen_atomic_file_commit(file, path);
}
