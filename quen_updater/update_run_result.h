// How an update run ended: one named result per reason, and the sentence
// that tells the player, in plain words, what happened before the launcher
// goes on to boot what it has (the status line and the log say the same).
//
// Each reason is one line of UPDATE_RUN_RESULTS: its name and its
// sentence (empty for a run that did all it had to). A new reason is one
// new line there; the enum and the texts follow from it.
//
// Thread safety: constants and a pure function; any thread.

#ifndef QUEN_UPDATER_UPDATE_RUN_RESULT_H
#define QUEN_UPDATER_UPDATE_RUN_RESULT_H

#define UPDATE_RUN_RESULTS(X)                                                                                  \
  X(done, "")                                                                                                  \
  X(setting_unusable, "Update skipped: the update server setting is not usable.")                              \
  X(server_unreachable, "Update failed: the update server could not be reached or sent no usable list.")      \
  X(download_failed, "Update failed: a new client could not be downloaded and installed.")                     \
  X(disk_full, "Update stopped: the disk is full or cannot be written.")                                       \
  X(folder_unwritable, "Update skipped: the executables folder cannot be written.")                            \
  X(lock_unusable, "Update skipped: the update lock file cannot be opened.")                                   \
  X(update_refused, "Update refused: the update server's list of files could not be trusted.")                \
  X(keys_superseded, "Update skipped: a newer launcher has taken over the updates; start or install the current launcher.")

enum class update_run_result {
#define UPDATE_RUN_RESULT_NAME(name, sentence) name,
  UPDATE_RUN_RESULTS(UPDATE_RUN_RESULT_NAME)
#undef UPDATE_RUN_RESULT_NAME
};

// The sentence of result: "" for done.
[[nodiscard]] const char* update_run_result_sentence(update_run_result result);

#endif  // QUEN_UPDATER_UPDATE_RUN_RESULT_H
