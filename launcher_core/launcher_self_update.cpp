/*
 * Decides whether the launcher looks for a newer build of itself, fetches the launcher manifest
 * through an update run, picks the newest build after its own and installs it into that build's
 * folder. run_launcher_self_update fixes the order: launcher_self_update_due, run.fetch, the
 * builds-folder check, launcher_newer_build, look_at_held, then forget_other_bytes when the
 * folder's manifest entry differs, and last download_build. download_build installs through the
 * same update_run that fetched the manifest. Each failing step writes its own log line before it
 * returns, so callers only act on the result.
 */
#include "launcher_core/launcher_self_update.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <utility>

#include "launcher_core/launcher_build_check.h"
#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_trial_record.h"
#include "launcher_core/update_server_endpoints.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"
#include "quen_manifest/update_file_name.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_updater/update_run.h"

namespace {

// What the folder of a build holds of it.
struct held_build {
  bool same_entry = false;  // its local manifest names the build with the entry's size and hash
  bool bytes_match = false;  // and the file's bytes match that digest
};

// Asks launcher_check_build for the folder's local-manifest hash and size and for the check of the
// file's bytes. bytes_match also needs same_entry, so bytes that check out under a different
// manifest entry still count as not held.
held_build look_at_held(const char* config_dir, const mzu_file_manifest_entry& entry) {
  Buffer hash;
  int size = -1;
  const launcher_boot_candidate file = launcher_check_build(config_dir, entry.name, &hash, &size);
  // Only the check result is used here; the descriptor the check opened is closed so it does not
  // stay open.
  if (file.fd >= 0) close(file.fd);
  held_build held;
  held.same_entry = size == entry.size && strcmp(hash.text, entry.hash) == 0;
  held.bytes_match = held.same_entry && file.check == launcher_boot_check::ok;
  return held;
}

// Before other bytes are downloaded under the name of entry, the folder's
// trial record, which tells of the bytes held before, goes, and the local
// manifest first, so that no start runs the old bytes under a fresh record
// meanwhile (without an entry no start runs them). The new bytes then
// start a record of their own. Returns false, after the line that says
// why, when either cannot be removed.
bool forget_other_bytes(const launcher_self_update_settings& self, const mzu_file_manifest_entry& entry) {
  // The local manifest goes before the trial record, so no start finds old bytes listed with no
  // record.
  for (const char* file : {update_local_manifest_name, launcher_trial_record_name}) {
    const std::string path = launcher_build_file(self.config_dir, entry.name, file);
    // A file already gone (ENOENT), or a path whose folder is not a directory (ENOTDIR), counts as
    // removed; any other error stops before the download.
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
      quen_client_log(1, "The newer launcher %s cannot be downloaded: '%s' cannot be removed.\n", entry.name,
                      path.c_str());
      return false;
    }
  }
  return true;
}

// Says that no launcher builds are published on server; counts the
// servers that said so in *count.
void tell_not_published(void* count, const char* server) {
  quen_client_log(1, "No launcher builds are published on %s.\n", server);
  // count points to run_launcher_self_update's not_published, which is later compared with the
  // number of servers.
  ++*static_cast<size_t*>(count);
}

// Downloads entry into its folder: downloaded, or failed after the line
// that says why.
launcher_self_update_result download_build(update_run& run, const launcher_self_update_settings& self,
                                           const mzu_file_manifest_entry& entry) {
  const std::string builds = launcher_builds_folder(self.config_dir);
  // The builds folder is created, or kept, before the build's own folder is used; if it cannot be
  // used, nothing is downloaded.
  if (!quen_create_private_directory(builds.c_str(), nullptr)) {
    quen_client_log(1, "The newer launcher %s cannot be downloaded: the folder '%s' cannot be used.\n", entry.name,
                    builds.c_str());
    return launcher_self_update_result::failed;
  }
  const std::string folder = launcher_build_folder(self.config_dir, entry.name);
  // All four install paths are inside the build's own folder, so two builds never share a
  // temporary, manifest or partial file.
  const std::string temporary = launcher_build_file(self.config_dir, entry.name, update_download_temporary_name);
  const std::string manifest = launcher_build_file(self.config_dir, entry.name, update_local_manifest_name);
  const std::string partial = launcher_build_file(self.config_dir, entry.name, update_partial_download_name);
  update_install_paths paths;
  paths.destination = folder.c_str();
  paths.temporary_file = temporary.c_str();
  paths.local_manifest = manifest.c_str();
  paths.partial_file = partial.c_str();
  // Only done counts as downloaded. disk_full and folder_unwritable get lines of their own; every
  // other result gets the line that the next update tries again.
  switch (run.install(paths, entry)) {
    case update_run_result::done:
      quen_client_log(1, "Newer launcher %s downloaded: it runs at the next start.\n", entry.name);
      return launcher_self_update_result::downloaded;
    case update_run_result::disk_full:
      quen_client_log(1, "The newer launcher %s could not be saved: the disk is full or cannot be written.\n",
                      entry.name);
      return launcher_self_update_result::failed;
    case update_run_result::folder_unwritable:
      quen_client_log(1, "The newer launcher %s cannot be downloaded: the folder '%s' cannot be used.\n", entry.name,
                      folder.c_str());
      return launcher_self_update_result::failed;
    default:
      quen_client_log(1, "The newer launcher %s could not be downloaded; the next update tries again.\n", entry.name);
      return launcher_self_update_result::failed;
  }
}

}  // namespace

bool launcher_updates_itself(const char* keys_text) {
  manifest_public_key keys[kManifestTrustedKeysMost];
  return manifest_trusted_keys_parse(keys_text, keys, kManifestTrustedKeysMost) != 0;
}

bool launcher_self_update_asked(update_run_result clients_result) {
  switch (clients_result) {
    case update_run_result::server_unreachable:
      quen_client_log(1, "The update server could not be reached, so no newer launcher is looked for this time.\n");
      return false;
    case update_run_result::keys_superseded:
      quen_client_log(1, "A newer launcher has taken over the updates, so this launcher looks for no newer one.\n");
      return false;
    default:
      return true;
  }
}

// Keeps a running maximum by strcmp. An entry is skipped unless it sorts after own_name and, once
// one is kept, after the kept one. out->name is read only when found is true. Example: own_name
// "b" and entries "a", "d", "c" keep "d". The name and hash pointers are swapped rather than
// copied, so out takes over the walked entry's strings.
bool launcher_newer_build(const mzu_entry_arena& entries, const std::string& own_name, mzu_file_manifest_entry* out) {
  bool found = false;
  mzu_file_manifest_entry entry;
  for (mzu_entry_cursor cursor; entries.walk(&cursor, &entry);) {
    if (strcmp(entry.name, own_name.c_str()) <= 0 || (found && strcmp(entry.name, out->name) <= 0)) continue;
    std::swap(out->name, entry.name);
    std::swap(out->hash, entry.hash);
    out->size = entry.size;
    found = true;
  }
  return found;
}

// The key check comes first, so a build without keys logs only that it does not update itself,
// whatever the clients' run ended with.
launcher_self_update_result launcher_self_update_due(const launcher_self_update_settings& self) {
  if (!launcher_updates_itself(self.keys_text)) {
    quen_client_log(1, "This launcher was built without update keys, so it does not update itself.\n");
    return launcher_self_update_result::unsigned_build;
  }
  if (!launcher_self_update_asked(self.clients_result)) return launcher_self_update_result::not_asked;
  return launcher_self_update_result::due;
}

launcher_self_update_result run_launcher_self_update(launcher_run_log& log, quen_env* env,
                                                     const std::vector<update_server_address>& servers,
                                                     const quen_http_proxy_settings* proxies, const char* root_path,
                                                     const launcher_self_update_settings& self) {
  const launcher_self_update_result due = launcher_self_update_due(self);
  if (due != launcher_self_update_result::due) return due;
  // Counts the servers that answered with no launcher manifest; tell_not_published increments it
  // through manifest_not_found_user_data.
  size_t not_published = 0;
  update_run_settings settings;
  settings.manifest_name = update_launcher_manifest_name;
  settings.name_rule = update_launcher_build_name_refusal;
  settings.manifest_not_found = tell_not_published;
  settings.manifest_not_found_user_data = &not_published;
  settings.proxies = proxies;
  // The player's speed limit is read through this function during the run, as it is for the
  // clients' run.
  settings.speed_limit = config_get_download_speed_limit;
  update_trust_settings trust;
  trust.keys_text = self.keys_text;
  trust.retired_keys_text = self.retired_keys_text;
  trust.serial_path = self.serial_path;
  trust.serial_key_path = self.serial_key_path;
  quen_file_updater installer;
  installer.verbose = downloader_verbose_level;
  installer.inter_file_delay_ms = 0;
  update_run run(installer, settings, trust, env, &log);
  // One endpoint per server, filled by update_server_endpoints in the servers' order.
  std::vector<quen_http_endpoint> endpoints(servers.size());
  update_server_endpoints(servers, proxies, root_path, &endpoints);
  const update_run_result fetched = run.fetch(endpoints.data(), static_cast<int>(endpoints.size()));
  if (fetched == update_run_result::update_refused) {
    quen_client_log(1, "The list of launchers was refused: %s\n", run.refusal() ? run.refusal() : "");
    return launcher_self_update_result::refused;
  }
  // A newer launcher's keys have taken over: the trust policy said so.
  if (fetched == update_run_result::keys_superseded) return launcher_self_update_result::not_asked;
  // Example: with two servers that both say they have no manifest, the count is 2 and the result
  // is not_published. With one such answer and one timeout, the count is 1 and the result is
  // failed.
  if (fetched != update_run_result::done && not_published == servers.size()) {
    return launcher_self_update_result::not_published;
  }
  if (fetched != update_run_result::done) {
    quen_client_log(1, "The list of launchers could not be fetched; the next update tries again.\n");
    return launcher_self_update_result::failed;
  }
  // Checked only after a good fetch and before any build folder is touched. A refused folder stops
  // the update with the foreign-directory text in the line.
  if (launcher_check_builds_folder(self.config_dir) == launcher_builds_folder_state::refused) {
    quen_client_log(1, "The launchers folder '%s' %s: no newer launcher is downloaded.\n",
                    launcher_builds_folder(self.config_dir).c_str(),
                    quen_directory_distrust_text(quen_directory_foreign));
    return launcher_self_update_result::failed;
  }
  mzu_file_manifest_entry newer;
  // verified_entries holds only the entries the trust checks believed, so no unverified name can
  // be chosen.
  if (!launcher_newer_build(*run.verified_entries(), self.own_name, &newer)) {
    quen_client_log(1, "No newer launcher than this one (%s) is published.\n", self.own_name.c_str());
    return launcher_self_update_result::up_to_date;
  }
  // Matching bytes end the run as up_to_date without downloading the build.
  const held_build held = look_at_held(self.config_dir, newer);
  if (held.bytes_match) {
    quen_client_log(1, "The newest launcher %s is downloaded already.\n", newer.name);
    return launcher_self_update_result::up_to_date;
  }
  // When the entry matches but the bytes do not, the local manifest and the trial record are kept
  // and the same entry is downloaded again. Otherwise both are removed first, and a failure to
  // remove them stops the update.
  if (!held.same_entry && !forget_other_bytes(self, newer)) return launcher_self_update_result::failed;
  return download_build(run, self, newer);
}
