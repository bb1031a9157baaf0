/*
 * Decides once whether the executables folder is distrusted, from how quen_look_at_directory sees
 * it, and stores the answer in executables_untrusted for the rest of the process.
 */
#include "launcher_core/launcher_executables_trust.h"

#include <unistd.h>

#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"

bool launcher_judge_executables_folder() {
  quen_directory_occupant occupant = quen_look_at_directory(executable_dest_dir.text);
  // A missing or private folder leaves the flag false, and nothing is repaired or removed.
  executables_untrusted = occupant == quen_directory_open || occupant == quen_directory_foreign;
  if (!executables_untrusted) return false;
  // Repaired first: until then another user could put a manifest back.
  if (occupant == quen_directory_open) quen_create_private_directory(executable_dest_dir.text, nullptr);
  // The manifest is removed after the repair, so no file put there earlier is believed.
  unlink(manifest_file_name.text);
  quen_client_log(1,
                  "The executables folder '%s' %s: its local manifest is discarded, and only a client whose bytes "
                  "match the manifest fetched in this run will boot.\n",
                  executable_dest_dir.text, quen_directory_distrust_text(occupant));
  return true;
}
