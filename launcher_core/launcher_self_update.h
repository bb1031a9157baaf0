// The launcher's update of itself: after the clients' update run, in a
// process of its own (launcher_background_update.h), a launcher built with
// update keys fetches the manifest of launcher builds
// (update_launcher_manifest_name, update_protocol.h) and downloads the
// newest build published after its own.
//
// The fetch is an update run (update_run.h) like the clients': the same
// servers and mirrors, proxies, limits, the player's speed limit
// (config_get_download_speed_limit), redirects, retries and retry budget
// rules, checked against the same keys with a serial record and a
// key record of its own (manifest_trust.h), so that neither manifest's
// serial holds the other back. Of the believed entries the one with the
// greatest name (byte order) that sorts after the running build's
// published name (launcher_version.h) is chosen. Unless its folder
// (launcher_build_paths.h) holds it already (its local manifest entry has
// the same size and hash and the file's bytes match that digest,
// launcher_boot_check.h), it is downloaded like a client (resumable,
// digest-checked, put in place atomically, private) into that folder; the
// folders are created private (0700) and never through a link. Neither
// the installed launcher nor the running file is ever written. Other bytes
// than the folder's local manifest names (a build published again under
// the same name) start a new trial record (launcher_trial_record.h): the
// entry and the old record are removed before the download.
//
// Lines in plain words go to the log: a launcher built without keys says
// once per run that it does not update itself and fetches nothing; one
// whose clients' run reached no server, or was superseded, says that it
// does not look for a newer launcher this time; and
// whether no newer build is published, a newer one was downloaded (and
// runs at the next start), the manifest was refused (the trust policy's
// sentence) or the fetch or the download failed. A server that answers
// that it has no launcher manifest (HTTP 404 or 410: an operator who
// publishes no launcher builds) is one line, "No launcher builds are
// published on SERVER.", and nothing else.
//
// Thread safety: one thread at a time; it touches no state shared with
// other threads besides what the log's display passes on.

#ifndef LAUNCHER_CORE_LAUNCHER_SELF_UPDATE_H
#define LAUNCHER_CORE_LAUNCHER_SELF_UPDATE_H

#include <string>
#include <vector>

#include "launcher_core/launcher_run_log.h"
#include "launcher_core/update_server_setting.h"
#include "quen_core/quen_env.h"
#include "quen_manifest/mzu_entry_arena.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_updater/update_run_result.h"

struct launcher_self_update_settings {
  // The keys the launcher was built with and those it retires
  // (built_in_keys.h); none trusted: it does not update itself.
  const char* keys_text = "";
  const char* retired_keys_text = "";
  // The running build's published name (launcher_own_name()).
  std::string own_name;
  // The configuration directory, where the builds' folder is.
  const char* config_dir = "";
  // The launcher manifest's serial record and its key record (null: none).
  const char* serial_path = nullptr;
  const char* serial_key_path = nullptr;
  // How the clients' run of this update ended (launcher_self_update_asked).
  update_run_result clients_result = update_run_result::done;
};

enum class launcher_self_update_result {
  due,             // launcher_self_update_due: a newer build is to be looked for
  unsigned_build,  // built without keys: nothing was fetched
  not_asked,       // the clients' run reached no server, or found that a newer
                   // launcher has taken over: nothing was fetched
  not_published,   // no server has a launcher manifest
  up_to_date,      // no newer build is published, or its folder holds it already
  downloaded,      // a newer build is in its folder now
  refused,         // the launcher manifest could not be trusted
  failed,          // no manifest could be fetched, or the download failed
};

// Whether a launcher built with the keys of keys_text (built_in_keys.h)
// updates itself: only with update keys.
[[nodiscard]] bool launcher_updates_itself(const char* keys_text);

// Whether the launcher manifest is asked for after the clients' run ended
// with clients_result: not when that run reached no server (its retries
// would only hold back the boot further), nor when the key record says a
// newer launcher has taken over (this launcher asks for nothing). Logs why
// not.
[[nodiscard]] bool launcher_self_update_asked(update_run_result clients_result);

// Copies into *out the entry of entries with the greatest name that sorts
// after own_name (byte order). Returns false, *out untouched, when there is
// none.
[[nodiscard]] bool launcher_newer_build(const mzu_entry_arena& entries, const std::string& own_name,
                                        mzu_file_manifest_entry* out);

// Whether this update looks for a newer launcher: due, or unsigned_build
// or not_asked after the line that says why not. Fetches nothing.
[[nodiscard]] launcher_self_update_result launcher_self_update_due(const launcher_self_update_settings& self);

// One update of the launcher itself from servers (at least one, tried in
// order as mirrors) through proxies (null: none), below root_path; lines
// and progress go to log, which then holds this run's end (a caller keeps
// the clients' result and refusal before). Asks launcher_self_update_due
// first. Returns how it ended (never due).
[[nodiscard]] launcher_self_update_result run_launcher_self_update(launcher_run_log& log, quen_env* env,
                                                                   const std::vector<update_server_address>& servers,
                                                                   const quen_http_proxy_settings* proxies,
                                                                   const char* root_path,
                                                                   const launcher_self_update_settings& self);

#endif  // LAUNCHER_CORE_LAUNCHER_SELF_UPDATE_H
