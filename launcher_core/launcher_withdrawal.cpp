/*
 * Applies the operators' withdrawals at two points. The update run stores a believed manifest's
 * withdrawn names in the record, and words a status notice when an installed client is among them.
 * The boot reads that record back, drops each withdrawn installed client from the local manifest
 * and deletes its file. Both compare names with the local manifest through listed_withdrawn.
 */
#include "launcher_core/launcher_withdrawal.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "launcher_core/launcher_withdrawn_record.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_manifest/mzu_file_manifest.h"

namespace {

// The withdrawn names of plan that manifest lists, in name order.
std::vector<std::string> listed_withdrawn(const update_release_plan& plan, const mzu_file_manifest& manifest) {
  std::vector<std::string> names;
  for (const std::string& name : plan.withdrawn()) {
    mzu_file_manifest_entry key;
    // key.name only borrows the string's bytes for the lookup; it is set back to null before key
    // goes out of scope, so key never keeps a pointer into name.
    key.name = const_cast<char*>(name.c_str());
    if (manifest.get(&key) != nullptr) names.push_back(name);
    key.name = nullptr;
  }
  return names;
}

}  // namespace

void launcher_keep_withdrawals(const update_release_plan& plan, const char* record_path, const char* manifest_path,
                               Buffer* notice) {
  // Emptied first, so that a run which finds nothing installed leaves no notice from an earlier
  // run.
  notice->clear();
  // A failed write of the record is only logged: the notice is still worked out from the local
  // manifest.
  if (!launcher_withdrawn_record_write(record_path, plan)) {
    quen_client_log(1, "The record of withdrawn releases '%s' could not be written (%s).\n", record_path,
                    strerror(errno));
  }
  mzu_file_manifest manifest;
  // A local manifest that loads with a result of 0 or below gives no notice.
  if (manifest.load_file(manifest_path) <= 0) return;
  const std::vector<std::string> installed = listed_withdrawn(plan, manifest);
  if (installed.empty()) return;
  char line[Buffer::kSize];
  if (installed.size() == 1) {
    snprintf(line, sizeof line, "Release %s was withdrawn by the operators: it will not start again.",
             installed[0].c_str());
  } else {
    // Two or more installed withdrawals are counted rather than named: three give "3 installed
    // releases were withdrawn by the operators: ...".
    snprintf(line, sizeof line, "%d installed releases were withdrawn by the operators: they will not start again.",
             static_cast<int>(installed.size()));
  }
  notice->append(line);
}

launcher_withdrawn_clients launcher_withdraw_at_boot(const char* record_path, const char* manifest_path,
                                                    const char* directory, bool remove) {
  launcher_withdrawn_clients found;
  // On a damaged record the read has already emptied found.record, so after this log nothing is
  // withdrawn.
  if (launcher_withdrawn_record_read(record_path, &found.record) == launcher_withdrawn_record_read_result::damaged) {
    quen_client_log(1,
                    "The record of withdrawn releases '%s' is damaged: it is ignored until the update server's list "
                    "replaces it.\n",
                    record_path);
  }
  mzu_file_manifest manifest;
  // When remove is not set, the record is empty, or the local manifest does not load,
  // found.installed stays empty, so launcher_log_withdrawn_nothing_to_boot logs nothing.
  if (!remove || found.record.withdrawn().empty() || manifest.load_file(manifest_path) <= 0) return found;
  found.installed = listed_withdrawn(found.record, manifest);
  if (found.installed.empty()) return found;
  for (const std::string& name : found.installed) manifest.remove_entry(name.c_str());
  // The entries are dropped and the manifest is saved before any file is unlinked, so the manifest
  // never lists a file that has already been removed.
  manifest.save_file(manifest_path);
  for (const std::string& name : found.installed) {
    const std::string path = std::string(directory) + "/" + name;
    // A file that is already gone (ENOENT) counts as removed; any other unlink failure is logged,
    // and its entry stays dropped from the manifest.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      quen_client_log(1, "Release '%s' was withdrawn by the operators: it is not booted (its file could not be "
                         "removed: %s).\n", name.c_str(), strerror(errno));
    } else {
      quen_client_log(1, "Release '%s' was withdrawn by the operators: it is removed and not booted.\n", name.c_str());
    }
  }
  return found;
}

void launcher_log_withdrawn_nothing_to_boot(const launcher_withdrawn_clients& found) {
  if (found.installed.empty()) return;
  quen_client_log(1,
                  "Nothing is booted: the operators withdrew the installed client, and no other one is installed. The "
                  "next start that reaches the update server downloads the release that replaces it.\n");
}
