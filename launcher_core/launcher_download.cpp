/*
 * Brings the launcher's client executables up to date on the updater thread and hands the outcome
 * to the main thread through shared globals. executable_updater_thread splits the server setting,
 * reads the process proxy settings and calls run_executable_updater. It then keeps the refusal,
 * may start the launcher's own background update, stores last_run_result, releases global_lock_fd
 * and sets downloader_finished last. run_executable_updater fills the run and trust settings from
 * its arguments and the configuration, builds one endpoint per server and fetches. After a done
 * fetch it records withdrawals before installing, and on every path it resets
 * run_verified_manifest to what the fetch believed.
 */
#include "launcher_core/launcher_download.h"

#include "launcher_core/launcher_background_update.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_rollout_number.h"
#include "launcher_core/launcher_self_update.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_withdrawal.h"
#include "launcher_core/transfer_rate.h"
#include "launcher_core/update_server_endpoints.h"
#include "launcher_core/update_server_setting.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_system.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/update_protocol.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_trust/built_in_keys.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_updater/update_run.h"

namespace {

// Each banner line is written only while the log level is 3 or more.
void banner_line(const char* format, const char* value) {
  quen_client_log(3, format, value);
}

// Each server is printed as the text update_server_text makes of its host, port and TLS flag,
// followed by the run's paths.
void log_banner(const std::vector<update_server_address>& servers, const char* root_path,
                const char* remote_file_list, const char* local_manifest, const char* destination,
                const char* temporary_file) {
  banner_line("%s", "Filesystem updater -------\n");
  for (const update_server_address& server : servers) {
    Buffer server_text;
    update_server_text(server.host.c_str(), server.port, server.use_tls, &server_text);
    banner_line("Server name:       %s\n", server_text.text);
  }
  banner_line("Root path:         %s\n", root_path);
  banner_line("Remote file list:  %s\n", remote_file_list);
  banner_line("Local manifest:    %s\n", local_manifest);
  banner_line("Destination path:  %s\n", destination);
  banner_line("Temporary file:    %s\n", temporary_file);
}

// Makes run_verified_manifest hold the entries the run fetched and
// believed, for the boot of an untrusted executables folder;
// run_verified_manifest_filled says whether there was such a manifest.
void keep_verified_entries(const mzu_entry_arena* entries) {
  while (run_verified_manifest.entries) run_verified_manifest.remove_entry(run_verified_manifest.entries->name);
  mzu_file_manifest_entry entry;
  // With entries null the loop adds nothing, so the manifest stays empty and the flag is false.
  for (mzu_entry_cursor cursor; entries && entries->walk(&cursor, &entry);) run_verified_manifest.update_entry(&entry);
  run_verified_manifest_filled = entries != nullptr;
}

// Appends to whatever out already holds; for directory "exe" and name "x.tmp" it adds "exe/x.tmp".
void append_path(Buffer* out, const char* directory, const char* name) {
  out->append(directory);
  out->append("/");
  out->append(name);
}

}  // namespace

int executable_updater_thread(void* display) {
  Buffer temporary_file;
  append_path(&temporary_file, executable_dest_dir.text, update_download_temporary_name);
  launcher_run_log log(static_cast<launcher_progress_display*>(display), quen_system_env(),
                       config_get_download_speed_limit);
  std::vector<update_server_address> servers;
  // A bad setting is logged by the split; the run is then skipped.
  update_run_result result = update_run_result::setting_unusable;
  // Cleared first so that a refusal from an earlier run is not reported when this run refuses
  // nothing or never starts.
  update_refusal.clear();
  if (get_update_server_addresses(&servers)) {
    // A limit of 0 or less means none, and nothing is logged.
    if (config_get_download_speed_limit() > 0) {
      quen_client_log(1, "Downloads are limited to %s.\n",
                      transfer_speed_limit_text(config_get_download_speed_limit()).c_str());
    }
    quen_http_proxy_settings proxies;
    proxies.read(quen_http_proxy_process_setting);
    result = run_executable_updater(log, quen_system_env(), servers, &proxies, update_root_path,
                                    update_manifest_name, manifest_file_name.text, executable_dest_dir.text,
                                    temporary_file.text);
    // A null refusal leaves update_refusal empty.
    if (log.refusal()) update_refusal.append(log.refusal());
    // The clients' run alone decides the boot and the status line; the
    // launcher's own update goes on in a process of its own.
    if (launcher_self_update_due(launcher_own_self_update_settings(result)) == launcher_self_update_result::due) {
      // The start's result is ignored, so a background update that fails to start leaves this
      // run's result as it is.
      static_cast<void>(launcher_start_background_update());
    }
  }
  last_run_result = result;
  quen_release_file_lock(global_lock_fd);
  downloader_finished = 1;
  return 0;
}

update_run_result run_executable_updater(launcher_run_log& log, quen_env* env,
                                         const std::vector<update_server_address>& servers,
                                         const quen_http_proxy_settings* proxies, const char* root_path,
                                         const char* remote_file_list,
                                         const char* local_manifest, const char* destination,
                                         const char* temporary_file) {
  // The banner, and the server text it formats, is built only in verbose mode.
  if (downloader_verbose_level > 0) {
    log_banner(servers, root_path, remote_file_list, local_manifest, destination, temporary_file);
  }
  Buffer partial_file;
  append_path(&partial_file, destination, update_partial_download_name);
  update_run_settings settings;
  settings.manifest_name = remote_file_list;
  settings.paths.destination = destination;
  settings.paths.temporary_file = temporary_file;
  settings.paths.local_manifest = local_manifest;
  settings.paths.partial_file = partial_file.text;
  settings.choice = update_choice_rule::newest_of_each_kind;
  // Beta mode and the speed limit are handed over as functions rather than read here, so the run
  // sees their current values when it uses them.
  settings.beta_mode = config_get_beta_test_enable;
  settings.rollout_number = launcher_rollout_number(rollout_number_filename.text, env);
  settings.proxies = proxies;
  settings.speed_limit = config_get_download_speed_limit;
  update_trust_settings trust;
  // The current and retired built-in keys and the serial record paths are what the fetched
  // manifest is checked against.
  trust.keys_text = built_in_update_keys;
  trust.retired_keys_text = built_in_retired_update_keys;
  trust.serial_path = update_serial_filename.text;
  trust.serial_key_path = update_serial_key_filename.text;

  quen_file_updater installer;
  installer.verbose = downloader_verbose_level;
  installer.inter_file_delay_ms = 0;
  installer.install_mutex = &install_mutex;
  update_run run(installer, settings, trust, env, &log);
  // Sized to servers first, so update_server_endpoints fills one endpoint per server in the same
  // order in which fetch tries them.
  std::vector<quen_http_endpoint> endpoints(servers.size());
  update_server_endpoints(servers, proxies, root_path, &endpoints);
  // Cleared before the fetch so that it speaks only of withdrawals in this run's manifest.
  release_notice.clear();
  update_run_result result = run.fetch(endpoints.data(), static_cast<int>(endpoints.size()));
  if (result == update_run_result::done) {
    // The operators' word holds from now on, whatever the downloads do.
    launcher_keep_withdrawals(*run.verified_releases(), withdrawn_record_filename.text, local_manifest,
                              &release_notice);
    // Any result other than done from the fetch is returned as it stands; after done,
    // install_chosen's result replaces it.
    result = run.install_chosen();
  }
  // Reached on every path, so the manifest left behind matches this run even when the fetch or the
  // install failed.
  keep_verified_entries(run.verified_entries());
  return result;
}
