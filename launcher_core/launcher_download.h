// The launcher's update run: brings its directory of client executables up
// to date from the update server (update_run.h), on its own thread.
//
// One run fetches the server's manifest of executables, checked against
// the keys the launcher was built with (built_in_keys.h) and the serial
// record in the configuration directory, chooses the newest plain
// executable, in beta mode also the newest beta executable (a name holding
// "beta"), and every file whose local size is wrong
// (update_choice_rule::newest_of_each_kind), and installs them. Its lines
// and progress go to the launcher's log, the percentage to the display
// (launcher_run_log.h); the end of the run reaches the main thread through
// last_run_result, update_refusal and downloader_finished
// (launcher_state.h).
//
// Every download of the run keeps to the player's speed limit
// (config_get_download_speed_limit, launcher_config.h), asked at each read,
// so a limit changed on the options screen holds from the next one.
//
// Thread safety: a run happens on the "executable updater" thread. It
// reads beta mode and the speed limit through config_get_beta_test_enable
// and config_get_download_speed_limit while the main thread may change
// them; it reaches the window only through the display.

#ifndef LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H
#define LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H

#include <vector>

#include "launcher_core/launcher_run_log.h"
#include "launcher_core/update_server_setting.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_core/quen_env.h"
#include "quen_updater/update_run_result.h"

// The thread function of the "executable updater" thread; display is the
// launcher_progress_display the percentage goes to (may be null). Splits
// the update server setting (update_server_setting.h) and, when it is
// usable, runs run_executable_updater with its servers, the proxy
// settings of the process (quen_http_proxy_process_setting), the
// server's root path and manifest name of update_protocol.h,
// manifest_file_name, executable_dest_dir and executable_dest_dir +
// "/download.tmp" (the prefix of the downloads' temporary files,
// quen_file_updater.h), in the real world (quen_system_env); with a
// speed limit set, it first logs "Downloads are limited to X." Keeps the
// run's refusal in update_refusal; then, when the launcher updates itself
// this time (launcher_self_update_due: built with keys, and the run
// reached a server), starts that update in a process of its own
// (launcher_background_update.h), which neither the boot nor this thread
// waits for. Stores the clients' run's result in last_run_result
// (setting_unusable for a bad setting), then releases the updater lock
// (global_lock_fd) and only after that sets downloader_finished to 1, so
// that a lock the main thread takes again is never released here. Returns
// 0.
int executable_updater_thread(void* display);

// One update run against servers (at least one; mirrors tried in order,
// update_run.h), each a host name or an IPv4 or IPv6 address on a port, over
// HTTPS when its use_tls is 1 (the server's certificate must be valid for
// its host), else plain HTTP, through proxies (null: none); its lines and
// progress go to log. Each server is looked up once, unless the proxies
// send it through a proxy (which looks it up then), and that one endpoint
// serves every request of the run to it; a server that cannot be looked
// up is one that is down. A download keeps its bytes in destination +
// "/download.partial" from its first byte, for the next run to continue
// when this one does not finish it. Files are put in place under install_mutex
// (launcher_state.h). With downloader_verbose_level above 0 and a log
// level of 3 or more, a banner names the run's inputs first. At the end
// run_verified_manifest holds the entries of the manifest the run fetched
// and believed, and run_verified_manifest_filled says whether it got one.
// The choice goes by this installation's roll-out number, kept at
// rollout_number_filename (launcher_rollout_number.h); a believed
// manifest's withdrawals are kept at withdrawn_record_filename before
// anything is downloaded, and release_notice says whether an installed
// client is among them (launcher_withdrawal.h).
// Returns how the run ended (update_run_result.h); log.result() says the
// same.
update_run_result run_executable_updater(launcher_run_log& log, quen_env* env,
                                         const std::vector<update_server_address>& servers,
                                         const quen_http_proxy_settings* proxies, const char* root_path,
                                         const char* remote_file_list,
                                         const char* local_manifest, const char* destination,
                                         const char* temporary_file);

#endif  // LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H
