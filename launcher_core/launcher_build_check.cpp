/*
 * Checks a downloaded launcher build by finding its own entry in the build folder's local manifest
 * and handing that entry's hash to launcher_check_boot_file. It also sorts the folder of all
 * builds into missing, believed or refused through quen_look_at_directory, and repairs one that is
 * open.
 */
#include "launcher_core/launcher_build_check.h"

#include <unistd.h>

#include "launcher_core/launcher_build_paths.h"
#include "quen_core/quen_directory.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/update_protocol.h"

launcher_boot_candidate launcher_check_build(const char* config_dir, const std::string& name, Buffer* held,
                                             int* held_size) {
  mzu_file_manifest manifest;
  const std::string manifest_path = launcher_build_file(config_dir, name, update_local_manifest_name);
  const char* hash = nullptr;
  // A missing manifest is no build: not read, so nothing is reported.
  if (access(manifest_path.c_str(), F_OK) == 0 && manifest.load_file(manifest_path.c_str()) > 0) {
    mzu_file_manifest_entry key;
    // key only borrows name's characters for the lookup.
    key.name = const_cast<char*>(name.c_str());
    if (const mzu_file_manifest_entry* entry = manifest.get(&key)) {
      hash = entry->hash;
      if (held) held->append(entry->hash);
      if (held_size) *held_size = entry->size;
    }
    // Reset to null before key goes out of scope, since the name was never key's own.
    key.name = nullptr;
  }
  // hash is still null when the manifest is missing, unreadable or lacks the entry; the boot check
  // then rejects the file.
  return launcher_check_boot_file(launcher_build_file(config_dir, name, name.c_str()).c_str(), hash);
}

launcher_builds_folder_state launcher_check_builds_folder(const char* config_dir) {
  const std::string folder = launcher_builds_folder(config_dir);
  // A foreign folder, or any value the switch does not list, falls through to refused. An open
  // folder is believed only when the repair to mode 0700 succeeds.
  switch (quen_look_at_directory(folder.c_str())) {
    case quen_directory_missing:
      return launcher_builds_folder_state::missing;
    case quen_directory_private:
      return launcher_builds_folder_state::believed;
    case quen_directory_open:
      return quen_create_private_directory(folder.c_str(), nullptr) ? launcher_builds_folder_state::believed
                                                                      : launcher_builds_folder_state::refused;
    case quen_directory_foreign:
      break;
  }
  return launcher_builds_folder_state::refused;
}
