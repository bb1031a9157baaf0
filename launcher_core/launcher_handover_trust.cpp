/*
 * Writes the end of a build's trial into its record after the start and logs it in one line. A
 * counted outcome leaves the record as the hand-over wrote it, undone takes one try back, and
 * trusted marks the record trusted. The result tells the caller whether the record now says
 * trusted, had its try taken back, or could not be written.
 */
#include "launcher_core/launcher_handover_trust.h"

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_client_core/quen_client_debug_log.h"

launcher_trial_conclusion launcher_trial_conclude(const char* config_dir, const std::string& name,
                                                  launcher_trial_outcome outcome) {
  // The try was written before the hand-over, so counting it needs no write.
  if (outcome == launcher_trial_outcome::counted) return launcher_trial_conclusion::unchanged;
  const std::string path = launcher_build_file(config_dir, name, launcher_trial_record_name);
  launcher_trial_record record;
  const launcher_trial_read_result read = launcher_trial_record_read(path.c_str(), &record);
  if (outcome == launcher_trial_outcome::undone) {
    // Nothing is taken back from a record that could not be read, one already trusted, or one at
    // zero tries.
    if (read != launcher_trial_read_result::ok || record.trusted || record.tries == 0) {
      return launcher_trial_conclusion::unchanged;
    }
    // E.g. 1 try becomes 0, as if this start had not happened.
    --record.tries;
  } else {
    if (read == launcher_trial_read_result::ok && record.trusted) return launcher_trial_conclusion::unchanged;
    // A damaged record is replaced by a default one, so only the trust is carried into the write.
    if (read == launcher_trial_read_result::damaged) record = launcher_trial_record();
    record.trusted = true;
  }
  // The write's result is read as a boolean.
  const bool written = launcher_trial_record_write(path.c_str(), record) != 0;
  if (record.trusted && written) {
    quen_client_log(1, "Launcher '%s' has started and updated properly: it is trusted from now on.\n", name.c_str());
    return launcher_trial_conclusion::trusted;
  }
  // Trust that could not be written leaves the build on trial, with its try still counted on disk.
  if (record.trusted) {
    quen_client_log(1,
                    "Launcher '%s' has started and updated properly, but its trial record '%s' could not be "
                    "written: it is not trusted yet.\n",
                    name.c_str(), path.c_str());
  } else if (written) {
    quen_client_log(1,
                    "Launcher '%s' could not show that it works this time, through no fault of its own: this start "
                    "does not count as a try.\n",
                    name.c_str());
    return launcher_trial_conclusion::try_undone;
  } else {
    quen_client_log(1,
                    "Launcher '%s' could not show that it works this time, through no fault of its own, but its "
                    "trial record '%s' could not be written: this start counts as a try.\n",
                    name.c_str(), path.c_str());
  }
  // Both failed writes end here: the record on disk still holds the try written at the hand-over.
  return launcher_trial_conclusion::unwritable;
}
