// How an update run ended: one code per reason, and the status line that
// tells the player, in plain words, what happened before the launcher goes
// on to boot what it has.
//
// Each reason is one line of LAUNCHER_RUN_RESULTS: its code and its status
// line (empty for a run that did all it had to). A new reason is one new
// line there; the enum and the texts follow from it.
//
// Thread safety: constants and a pure function; any thread.

#ifndef LAUNCHER_CORE_LAUNCHER_RUN_RESULT_H
#define LAUNCHER_CORE_LAUNCHER_RUN_RESULT_H

#define LAUNCHER_RUN_RESULTS(X)                                                                                    \
  X(LAUNCHER_RUN_DONE, "")                                                                                         \
  X(LAUNCHER_RUN_SETTING_UNUSABLE, "Update skipped: the update server setting is not usable.")                     \
  X(LAUNCHER_RUN_SERVER_UNREACHABLE, "Update failed: the update server could not be reached or sent no usable list.") \
  X(LAUNCHER_RUN_DOWNLOAD_FAILED, "Update failed: a new client could not be downloaded and installed.")            \
  X(LAUNCHER_RUN_DISK_FULL, "Update stopped: the disk is full or cannot be written.")                              \
  X(LAUNCHER_RUN_FOLDER_UNWRITABLE, "Update skipped: the executables folder cannot be written.")                   \
  X(LAUNCHER_RUN_LOCK_UNUSABLE, "Update skipped: the update lock file cannot be opened.")                          \
  X(LAUNCHER_RUN_UPDATE_REFUSED, "Update refused: the update server's list of files could not be trusted.")

enum launcher_run_result {
#define LAUNCHER_RUN_RESULT_CODE(code, line) code,
  LAUNCHER_RUN_RESULTS(LAUNCHER_RUN_RESULT_CODE)
#undef LAUNCHER_RUN_RESULT_CODE
};

// The status line of result: "" for LAUNCHER_RUN_DONE and for a number
// that is no code.
const char* launcher_run_result_line(int result);

#endif  // LAUNCHER_CORE_LAUNCHER_RUN_RESULT_H
