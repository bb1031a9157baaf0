/*
 * Drives one update run. fetch() tries the servers in order, preparing the trust policy before
 * each and fetching its manifest; it keeps the first believed one as server_ and the others as
 * mirrors_ for the installer. install_chosen() and install() then set the installer up on their
 * paths and build the list: the choice step for install_chosen(), the one given entry for
 * install(). install_list() hands that list to the installer's update, and installed() turns the
 * answer and failure counters into one update_run_result. Each result that ends the run passes
 * through finish(), so the observer hears it exactly there.
 */
#include "quen_updater/update_run.h"

#include <stdarg.h>
#include <stdio.h>

#include "quen_core/pointerarray.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_updater/update_server_name.h"

// rate_limit_ asks the settings' speed_limit on each read and gets 0 (no limit) when none is set.
update_run::update_run(quen_file_updater& installer, const update_run_settings& settings,
                       const update_trust_settings& trust, quen_env* env, update_run_observer* observer)
    : installer_(installer),
      settings_(settings),
      trust_settings_(trust),
      env_(env),
      observer_(observer),
      budget_(settings.retry_budget_ms),
      rate_limit_(env, [limit = settings.speed_limit] { return limit ? limit() : 0; }) {
  // One way to the servers for the manifest and every file: the
  // installer's schedule with the run's world, proxies, budget and speed
  // limit.
  installer_.reach.env = env;
  // installer_.reach keeps pointers to budget_ and rate_limit_, members of this run, so the
  // installer must not use reach after the run is gone.
  installer_.reach.proxies = settings.proxies;
  installer_.reach.retry_budget = &budget_;
  installer_.reach.rate_limit = settings.speed_limit ? &rate_limit_ : nullptr;
  // Copied after reach is complete, so the manifest fetch draws on the same retry budget and rate
  // limit as the files.
  remote_.reach = installer_.reach;
  // With a manifest_not_found callback, a missing manifest is left unlogged by the fetch and
  // reported through that callback in fetch_manifest.
  remote_.not_found_quiet = settings.manifest_not_found != nullptr;
  remote_.progress_callback = manifest_progress;
  remote_.progress_user_data = this;
  // Without an observer, the installer's user_data and callbacks stay as its owner set them; with
  // one, all three take this run as user_data.
  if (!observer_) return;
  installer_.user_data = this;
  installer_.print_status_callback = status_to_observer;
  installer_.file_progress_callback = file_progress_to_observer;
  installer_.total_progress_callback = run_progress_to_observer;
}

// A single server is the one-element case of the mirror list.
update_run_result update_run::run(const quen_http_endpoint& server) { return run(&server, 1); }

update_run_result update_run::run(const quen_http_endpoint* servers, int server_count) {
  const update_run_result fetched = fetch(servers, server_count);
  // A fetch that did not give done has already been through finish(), so it is returned as it is.
  if (fetched != update_run_result::done) return fetched;
  return install_chosen();
}

update_run_result update_run::install_chosen() {
  // The installer is set up before the choice because the choice looks for local files in its
  // download target directory.
  if (!set_up_installer(settings_.paths)) return finish(update_run_result::folder_unwritable);
  update_choice_releases releases;
  // Null when the manifest carried no release lines.
  releases.plan = remote_.verified_releases();
  releases.number = settings_.rollout_number;
  releases.now.clock = env_->unix_seconds();
  const manifest_signature_verifier* verifier = trust_.verifier();
  // 0 when no verifier is in use, that is, when no trusted keys are configured.
  releases.now.signed_at = verifier ? verifier->signature().signed_at : 0;
  PointerArray<const mzu_file_manifest_entry> list;
  mzu_file_manifest_entry* chosen = nullptr;  // owns the copies in list
  // The count returned is not needed: an empty list makes install_list finish with done without
  // asking the server.
  update_choose_entries(installer_, *remote_.verified_entries(), settings_.choice, settings_.beta_mode, releases,
                        &list, &chosen);
  const update_run_result result = install_list(list);
  // Freed only after the install, because list points into these copies.
  mzu_free_entry_list(&chosen);
  return result;
}

update_run_result update_run::fetch(const quen_http_endpoint* servers, int server_count) {
  update_run_result result = update_run_result::done;
  // server_ and mirrors_ are set only on success; on failure the result has already been reported
  // through finish().
  const int chosen_server = fetch_from_mirrors(servers, server_count, &result);
  if (chosen_server < 0) return finish(result);
  server_ = &servers[chosen_server];
  // The other servers keep their given order, failed ones included. For example, with three
  // servers and index 1 chosen, mirrors_ becomes servers 0 then 2.
  for (int i = 0; i < server_count; ++i) {
    if (i != chosen_server) mirrors_.push_back(&servers[i]);
  }
  installer_.mirrors = &mirrors_;
  return update_run_result::done;
}

update_run_result update_run::install(const update_install_paths& paths, const mzu_file_manifest_entry& entry) {
  if (!set_up_installer(paths)) return finish(update_run_result::folder_unwritable);
  PointerArray<const mzu_file_manifest_entry> list;
  // The list holds a pointer to entry, so entry must stay alive through the call; the choice step
  // is bypassed entirely.
  list.push(&entry);
  return install_list(list);
}

update_run_result update_run::install_list(const PointerArray<const mzu_file_manifest_entry>& list) {
  update_run_result result = update_run_result::done;
  // The patches are set only for the length of the update and cleared afterwards, so the installer
  // holds no pointer into remote_ outside this call.
  installer_.patches = remote_.verified_patches();
  // server_ must have been set by a fetch() that gave done.
  if (list.get_count() > 0) result = installed(installer_.update(*server_, list));
  installer_.patches = nullptr;
  return finish(result);
}

int update_run::prepare_trust(update_run_result* result) {
  switch (trust_.prepare(trust_settings_.keys_text, trust_settings_.retired_keys_text, settings_.manifest_name,
                         trust_settings_.serial_path, trust_settings_.serial_key_path, env_->unix_seconds())) {
    case manifest_trust_start::go:
      break;
    case manifest_trust_start::refused:
      *result = update_run_result::update_refused;
      return 0;
    case manifest_trust_start::superseded:
      *result = update_run_result::keys_superseded;
      return 0;
  }
  return 1;
}

int update_run::fetch_manifest(const quen_http_endpoint& server, update_run_result* result) {
  remote_.verifier = trust_.verifier();
  remote_.name_rule = settings_.name_rule;
  const int records = remote_.fetch(server, settings_.manifest_name);
  // kRefused maps to refused, any other negative count to failed, and 0 or more to fetched.
  const manifest_fetch_verdict verdict = records == http_fetch_remote_manifest_data::kRefused
                                             ? manifest_fetch_verdict::refused
                                             : records < 0 ? manifest_fetch_verdict::failed
                                                           : manifest_fetch_verdict::fetched;
  // The trust verdict is judged first, so a refused manifest ends as update_refused before the
  // not-found and error cases are checked.
  if (!trust_.fetched(verdict, remote_.content_refusal())) {
    say("Update file '%s' refused, aborting update.", settings_.manifest_name);
    *result = update_run_result::update_refused;
    return 0;
  }
  if (records == http_fetch_remote_manifest_data::kNotFound) {
    Buffer name;
    update_server_name(server, &name);
    settings_.manifest_not_found(settings_.manifest_not_found_user_data, name.text);
    *result = update_run_result::server_unreachable;
    return 0;
  }
  if (records < 0) {
    say("Error fetching update file '%s' from remote server, aborting update.", settings_.manifest_name);
    *result = update_run_result::server_unreachable;
    return 0;
  }
  // The record count is passed on to the installer.
  installer_.remote_record_count = records;
  if (installer_.verbose) say("Retrieved %d records from remote server.", records);
  return 1;
}

int update_run::fetch_from_mirrors(const quen_http_endpoint* servers, int count, update_run_result* result) {
  bool refused = false;
  for (int i = 0; i < count; ++i) {
    // What refuses or ends the run here holds for every server.
    if (!prepare_trust(result)) return -1;
    Buffer name;
    update_server_name(servers[i], &name);
    // The server names are logged only when there is more than one server to choose between.
    if (count > 1) say("Fetching update file '%s' from %s.", settings_.manifest_name, name.text);
    if (fetch_manifest(servers[i], result)) {
      if (count > 1) say("Update file '%s' from %s.", settings_.manifest_name, name.text);
      return i;
    }
    // A refusal sticks. If server 0 refuses and server 1 cannot be reached, the run still ends as
    // update_refused.
    refused = refused || *result == update_run_result::update_refused;
  }
  if (refused) *result = update_run_result::update_refused;
  return -1;
}

int update_run::set_up_installer(const update_install_paths& paths) {
  // A null path keeps whatever setup the installer's owner gave it.
  if (paths.destination && !installer_.set_download_target_directory(paths.destination)) {
    say("Unable to set download target directory, to '%s', aborting update.", paths.destination);
    return 0;
  }
  if (paths.temporary_file && !installer_.set_download_tmp_filename(paths.temporary_file)) {
    say("Unable to access temporary download file '%s', aborting update.", paths.temporary_file);
    return 0;
  }
  if (paths.partial_file) installer_.set_partial_download_filename(paths.partial_file);
  // An unreadable local manifest does not stop the run; the installer goes on with a new one.
  if (paths.local_manifest && !installer_.use_local_manifest(paths.local_manifest)) {
    say("Unable to load local manifest file '%s', creating new.", paths.local_manifest);
  }
  return 1;
}

update_run_result update_run::installed(int answer) const {
  // The checks run in order: disk_full takes precedence over any other nonzero answer. For
  // example, an answer of 0 with one write failure still gives disk_full.
  if (answer == quen_file_updater::kManifestNotSaved || installer_.write_failures > 0) {
    return update_run_result::disk_full;
  }
  if (answer != 0) return update_run_result::folder_unwritable;
  // A zero answer counts as done only when no download or update failed.
  if (installer_.download_failures > 0 || installer_.update_failures > 0) return update_run_result::download_failed;
  return update_run_result::done;
}

update_run_result update_run::finish(update_run_result result) {
  if (observer_) observer_->finished(result, refusal());
  return result;
}

void update_run::say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The installer is passed as the user data, so status_line can route the line to its
  // user_print_status.
  quen_format_line_v(status_line, &installer_, format, arguments);
  va_end(arguments);
}

void update_run::status_line(void* installer, const char* line) {
  static_cast<quen_file_updater*>(installer)->user_print_status(line);
}

// These three are installed only when observer_ is set, which is why they use it without a check.
void update_run::status_to_observer(void* run, const char* text) {
  static_cast<update_run*>(run)->observer_->status_line(text);
}

void update_run::file_progress_to_observer(void* run, int received, int total) {
  static_cast<update_run*>(run)->observer_->file_progress(received, total);
}

void update_run::run_progress_to_observer(void* run, double done, double total) {
  static_cast<update_run*>(run)->observer_->run_progress(done, total);
}

// Installed on the fetch whether or not there is an observer. Without one, manifest progress goes
// to the installer's file progress callback, if it has one.
void update_run::manifest_progress(void* run, int received, int total) {
  update_run* self = static_cast<update_run*>(run);
  if (self->observer_) {
    self->observer_->manifest_progress(received, total);
  } else if (self->installer_.file_progress_callback) {
    self->installer_.file_progress_callback(self->installer_.user_data, received, total);
  }
}
