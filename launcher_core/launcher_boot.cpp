#include "launcher_core/launcher_boot.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "launcher_core/common_util.h"
#include "launcher_core/launcher_boot_check.h"
#include "launcher_core/launcher_boot_order.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_early_check.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_withdrawal.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_fork_exec_utils.h"

namespace {

// Records name as the executable about to be booted. The file is replaced
// as a whole and reaches the disk before the exec, so a boot that crashes
// the machine is still recognised at the next start.
void write_crash_detect_file(const char* name) {
  FILE* file = quen_atomic_file_open(crash_detect_filename.text, quen_atomic_file_fopen_mode);
  if (file == nullptr) {
    quen_client_log(1, "write_crash_detect_file(), unable to open file '%s' for writing.\n",
                    crash_detect_filename.text);
    return;
  }
  fprintf(file, "%s\n", name);
  quen_atomic_file_commit(file, crash_detect_filename.text);
}

void log_nothing_to_boot() {
  static const char* const lines[] = {
      "\n",
      "Sorry, no executables found - cannot start game.\n",
      "This launcher will attempt to download one if you restart it.\n",
      "If this message continues to occur, please notify the game admin.\n",
      "\n",
  };
  log_lines(lines, sizeof(lines) / sizeof(lines[0]));
}

void log_every_boot_failed() {
  static const char* const lines[] = {
      "Sorry, no valid executables found - cannot start game.\n",
      "If this message continues to occur, please notify the game admin.\n",
  };
  log_lines(lines, sizeof(lines) / sizeof(lines[0]));
}

void log_untrusted_folder_without_run() {
  quen_client_log(
      1,
      "The executables folder could be changed by other users when the launcher started, and no manifest was "
      "fetched and accepted in this run to check its files against: nothing is booted.\n");
}

// Drops name from the local manifest file, saved as a whole, so that the
// next update run fetches that client again.
void drop_from_local_manifest(const char* name) {
  mzu_file_manifest manifest;
  if (manifest.load_file(manifest_file_name.text) < 0 || !manifest.remove_entry(name)) return;
  manifest.save_file(manifest_file_name.text);
}

// For an untrusted folder, the manifest whose entries say what may boot:
// the one this process's update run accepted, once that run is over; null
// when there is none.
const mzu_file_manifest* verified_in_this_run() {
  if (downloader_finished.load() != 1 || !run_verified_manifest_filled) return nullptr;
  return &run_verified_manifest;
}

// Checks the file of name against its entry (or takes the check early made
// of it); when it passes, records name in the crash-detect file and hands
// the checked descriptor to exec. A file that fails the check is logged and
// dropped from the local manifest. Returns when the file was refused or the
// exec failed.
void try_boot(const char* name, launcher_exec_function exec, void* user_data, launcher_early_check* early) {
  Buffer path;
  path.append(executable_dest_dir.text);
  path.append("/");
  path.append(name);
  mzu_file_manifest_entry key;
  key.name = const_cast<char*>(name);
  const mzu_file_manifest_entry* entry = local_file_manifest_list.get(&key);
  key.name = nullptr;
  const char* hash = entry != nullptr ? entry->hash : nullptr;
  launcher_boot_candidate candidate =
      early != nullptr ? early->take_checked(name, path.text, hash) : launcher_check_boot_file(path.text, hash);
  if (candidate.check != launcher_boot_check::ok) {
    Buffer line;
    launcher_describe_boot_refusal(name, candidate, &line);
    quen_client_log(1, "%s", line.text);
    drop_from_local_manifest(name);
    return;
  }
  if (candidate.early) quen_client_log(3, "The bytes of '%s' were checked during the wait.\n", name);
  write_crash_detect_file(name);
  quen_client_log(3, "Trying executable '%s'.\n", path.text);
  char* const argv[] = {const_cast<char*>(name), const_cast<char*>("-l"),
                        const_cast<char*>(config_get_launcher_version()), nullptr};
  exec(user_data, candidate.fd, path.text, argv);
  close(candidate.fd);
  quen_client_log(1, "Boot exec for filename '%s' failed.\nTrying next in line.\n", path.text);
}

}  // namespace

int generate_sorted_executable_list(const update_release_plan* withdrawn) {
  if (!executables_untrusted) {
    if (local_file_manifest_list.load_file(manifest_file_name.text) <= 0) return 0;
  } else {
    const mzu_file_manifest* reference = verified_in_this_run();
    if (reference == nullptr) return 0;
    for (const mzu_file_manifest_entry* entry = reference->entries; entry != nullptr; entry = entry->next) {
      local_file_manifest_list.update_entry(entry);
    }
  }
  PointerArray<const char> passed_over;
  const int count = launcher_list_boot_order(&local_file_manifest_list, executable_dest_dir.text,
                                             config_get_beta_test_enable(), withdrawn, &executable_name_list,
                                             &passed_over);
  for (int i = 0; i < passed_over.get_count(); ++i) {
    quen_client_log(1, "Not booting '%s': the operators withdrew this release.\n", passed_over.get(i));
  }
  return count;
}

void launcher_exec_image(void* /*user_data*/, int fd, const char* path, char* const argv[]) {
  quen_boot_exec_opened(fd, path, argv);
}

int launcher_boot_sequence(launcher_exec_function exec, void* user_data, launcher_early_check* early) {
  const launcher_withdrawn_clients withdrawn = launcher_withdraw_at_boot(
      withdrawn_record_filename.text, manifest_file_name.text, executable_dest_dir.text, !executables_untrusted);
  generate_sorted_executable_list(&withdrawn.record);
  char previous[launcher_crash_detect_line_size];
  launcher_read_crash_detect_file(crash_detect_filename.text, previous, sizeof(previous));
  int count = executable_name_list.get_count();
  if (count == 0) {
    if (executables_untrusted && verified_in_this_run() == nullptr) log_untrusted_folder_without_run();
    launcher_log_withdrawn_nothing_to_boot(withdrawn);
    log_nothing_to_boot();
    return 0;
  }
  quen_client_log(3, "Loaded %d entries from current manifest file '%s'.\n", count,
                  manifest_file_name.text);
  for (int i = 0; i < count; ++i) {
    const char* name = executable_name_list.get(i);
    if (name) quen_client_log(2, "Got executable filename '%s'.\n", name);
  }
  for (int i = 0; i < count; ++i) {
    const char* name = executable_name_list.get(i);
    if (strcmp(name, previous) == 0) {
      quen_client_log(1, "Previous boot of image '%s' failed.\n", name);
      if (launcher_boot_passes_over(name, previous, count)) {
        quen_client_log(1, "Skipping, will try older images.\n");
        continue;
      }
      quen_client_log(1, "No other images, retrying.\n");
    }
    try_boot(name, exec, user_data, early);
  }
  log_every_boot_failed();
  return -1;
}

bool launcher_start_early_check(launcher_early_check* early) {
  launcher_early_check_settings settings;
  // An untrusted folder's entries come with the run's end alone.
  if (!executables_untrusted) settings.manifest_path = manifest_file_name.text;
  settings.directory = executable_dest_dir.text;
  settings.crash_detect_path = crash_detect_filename.text;
  settings.withdrawn_record_path = withdrawn_record_filename.text;
  settings.install_mutex = &install_mutex;
  settings.beta_mode = config_get_beta_test_enable;
  return early->start(settings);
}

void launcher_refresh_early_check_after_run(launcher_early_check* early) {
  early->refresh_after_run(executables_untrusted ? verified_in_this_run() : nullptr);
}
