#include "launcher_core/launcher_handover_trust.h"

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_handover.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_client_core/quen_client_debug_log.h"

launcher_trust_result launcher_trust_after_run(const char* config_dir, const std::string& name,
                                               update_run_result result) {
  if (!launcher_trial_passed(true, result)) return launcher_trust_result::not_earned;
  const std::string path = launcher_build_file(config_dir, name, launcher_trial_record_name);
  launcher_trial_record record;
  const launcher_trial_read_result read = launcher_trial_record_read(path.c_str(), &record);
  if (read == launcher_trial_read_result::ok && record.trusted) return launcher_trust_result::already_trusted;
  if (read == launcher_trial_read_result::damaged) record = launcher_trial_record();
  record.trusted = true;
  if (!launcher_trial_record_write(path.c_str(), record)) {
    quen_client_log(1,
                    "Launcher '%s' has started and updated properly, but its trial record '%s' could not be "
                    "written: it is not trusted yet.\n",
                    name.c_str(), path.c_str());
    return launcher_trust_result::unwritable;
  }
  quen_client_log(1, "Launcher '%s' has started and updated properly: it is trusted from now on.\n", name.c_str());
  return launcher_trust_result::recorded;
}
