// One update run, from the update server to the installed files: the one
// path by which a manifest is fetched, judged, chosen from and installed.
//
// A run takes its inputs explicitly: the update server as an endpoint
// looked up before (quen_http_endpoint.h), its settings below, the trust
// policy (the keys, the record of serials, and the clock of env), the
// world env for time and pauses (quen_env.h), and an observer that hears
// its lines, its progress and its result (update_run_observer.h). Its
// steps, in order:
//   1. the trust policy is prepared (manifest_trust.h): a damaged serial
//      record or unreadable keys refuse at once, and a key record that says
//      a newer launcher has taken over ends the run before any request
//      (update_run_result::keys_superseded);
//   2. the manifest is fetched and checked while it streams in
//      (http_fetch_remote_manifest.h); its entries are seen only once the
//      verdict is that it may be believed;
//   3. the installer (a quen_file_updater) is set up on the settings'
//      paths, or used as its owner set it up;
//   4. the entries to download are chosen (update_choice.h);
//   5. the installer downloads, checks and installs them.
// run() does all five. A caller whose destination depends on what the
// manifest lists calls fetch() (steps 1 and 2), looks at
// verified_entries(), and then install() for the one entry it chose, with
// the paths of that entry's destination (steps 3 and 5); one that acts on
// the manifest before anything is downloaded calls fetch(), and then
// install_chosen() for steps 3 to 5.
// It ends with one named result, whose sentence (update_run_result.h) the
// observer hears with it. Lines about the run go through the installer's
// user_print_status, which the run points at the observer when it has one.
//
// Thread safety: none. A run belongs to the thread that calls run(); the
// observer is called on that thread.

#ifndef QUEN_UPDATER_UPDATE_RUN_H
#define QUEN_UPDATER_UPDATE_RUN_H

#include <stdint.h>

#include <mutex>
#include <vector>

#include "quen_core/quen_env.h"
#include "quen_manifest/mzu_entry_arena.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_socket/quen_rate_limit.h"
#include "quen_socket/quen_retry_budget.h"
#include "quen_trust/manifest_trust.h"
#include "quen_updater/http_fetch_remote_manifest.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_updater/update_choice.h"
#include "quen_updater/update_run_observer.h"
#include "quen_updater/update_run_result.h"

// Where the installer puts what it downloads, each set up by the run
// (step 3) when not null: the directory the files go to, the prefix of the
// downloads' temporary files, the local manifest (one that cannot be read
// is replaced by a new one), and where a download that failed after some
// bytes keeps them.
struct update_install_paths {
  const char* destination = nullptr;
  const char* temporary_file = nullptr;
  const char* local_manifest = nullptr;
  const char* partial_file = nullptr;
};

struct update_run_settings {
  // The compressed manifest below the server's root path.
  const char* manifest_name = nullptr;
  // The rule its entries' names must meet besides the one of every
  // manifest (http_fetch_remote_manifest_data::name_rule); null: none.
  const char* (*name_rule)(const char* name) = nullptr;
  // The paths of run() (install() is given its own).
  update_install_paths paths;
  update_choice_rule choice = update_choice_rule::every_stale_entry;
  // Asked by the choice whether beta builds are wanted; null: never.
  int (*beta_mode)() = nullptr;
  // This installation's roll-out number, for the choice of the releases the
  // operators stage (quen_updater/release_step.h).
  int64_t rollout_number = 0;
  // The proxies every request of the run goes through
  // (quen_http_proxy.h); null: straight to the servers. Not owned.
  const quen_http_proxy_settings* proxies = nullptr;
  // The waiting the run may spend on servers that ask for patience
  // (quen_retry_budget.h); beyond it the run ends as with a server down.
  int64_t retry_budget_ms = quen_retry_budget::kDefaultTotalMs;
  // When set, a server that answers that it has no such manifest (HTTP 404
  // or 410) is one that publishes none: the run logs nothing of it but
  // calls manifest_not_found(manifest_not_found_user_data, the server's
  // name), then goes on as after a server that failed (to the next server,
  // or to the end of the run as server_unreachable). Null: such an answer
  // is a failure like any other.
  void (*manifest_not_found)(void* user_data, const char* server) = nullptr;
  void* manifest_not_found_user_data = nullptr;
  // Asked at every read of the run's downloads for the speed limit, in
  // bytes a second (0 or less: none), which the manifest, the files and
  // the patches of the run keep to together (quen_rate_limit.h); null:
  // never limited. Called on the run's thread.
  int64_t (*speed_limit)() = nullptr;
};

// The trust policy's inputs: the keys the program trusts and those it
// retires (as manifest_trusted_keys.h reads them; no trusted keys: nothing
// is checked), the file that keeps the highest serial accepted (null: none
// is kept, so only the signature and the expiry are checked) and the key
// record beside it (null: none; manifest_trust.h).
struct update_trust_settings {
  const char* keys_text = "";
  const char* retired_keys_text = "";
  const char* serial_path = nullptr;
  const char* serial_key_path = nullptr;
};

class update_run {
 public:
  // installer, env and observer (may be null: lines go to the installer's
  // own callbacks) are not owned and must outlive the run. With an
  // observer the run points the installer's callbacks at it.
  update_run(quen_file_updater& installer, const update_run_settings& settings, const update_trust_settings& trust,
             quen_env* env, update_run_observer* observer);
  update_run(const update_run&) = delete;
  update_run& operator=(const update_run&) = delete;

  // The run against server (resolved before; one that is not is a server
  // that cannot be reached, unless the proxies send it through a proxy).
  // Call once.
  [[nodiscard]] update_run_result run(const quen_http_endpoint& server);

  // The run against count servers (mirrors, count at least 1), tried in
  // order: the manifest from the first that gives one that is believed
  // (each attempt logged with the server's name), then each file from
  // that server, and from the others in order when it fails the file
  // (quen_file_updater.h, mirrors). Without a manifest the result is
  // update_refused when any server's was refused, else server_unreachable;
  // keys_superseded asks no server at all.
  // Call once.
  [[nodiscard]] update_run_result run(const quen_http_endpoint* servers, int count);

  // Steps 1 and 2 of run(servers, count) alone: done when a manifest was
  // believed (verified_entries() then holds its entries, and install()
  // finishes the run); otherwise the run is over with the result returned,
  // as run() would end it. Call once, instead of run().
  [[nodiscard]] update_run_result fetch(const quen_http_endpoint* servers, int count);

  // Steps 3 and 5 after a fetch() that gave done: sets the installer up on
  // paths and downloads, checks and installs entry (one of
  // verified_entries(), or a copy of it), whatever the local manifest says
  // of it. Returns how the run ended, as run() does.
  [[nodiscard]] update_run_result install(const update_install_paths& paths, const mzu_file_manifest_entry& entry);

  // Steps 3 to 5 after a fetch() that gave done, on the settings' paths:
  // what run() does after its fetch. Returns how the run ended.
  [[nodiscard]] update_run_result install_chosen();

  // The entries of the manifest the run fetched and believed, or null
  // when it got none. Owned by the run.
  const mzu_entry_arena* verified_entries() const { return remote_.verified_entries(); }

  // What the release lines of that manifest say, or null when the run got
  // none. Owned by the run.
  const update_release_plan* verified_releases() const { return remote_.verified_releases(); }

  // The sentence that says why the manifest was refused, or null (also
  // when a mirror's was refused and another's believed). Owned by the run.
  const char* refusal() const { return remote_.verified_entries() ? nullptr : trust_.refusal(); }

 private:
  // Step 1: 1 when the fetch may go ahead, else 0 with *result set.
  int prepare_trust(update_run_result* result);
  // Step 2 after step 1: 1 with the entries in remote_, else 0 with
  // *result set.
  int fetch_manifest(const quen_http_endpoint& server, update_run_result* result);
  // Step 2 from the first of count servers that gives a manifest: its
  // index, or -1 with *result set.
  int fetch_from_mirrors(const quen_http_endpoint* servers, int count, update_run_result* result);
  // Step 3 on paths: 1, or 0 after the line that says what cannot be used.
  int set_up_installer(const update_install_paths& paths);
  // Step 5 for list (may be empty: nothing to do), then the end of the run.
  update_run_result install_list(const PointerArray<const mzu_file_manifest_entry>& list);
  // Step 5's result from the installer's answer.
  update_run_result installed(int answer) const;
  // Tells the observer, if any, and returns result.
  update_run_result finish(update_run_result result);
  // A formatted line through the installer's user_print_status.
  void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void status_line(void* installer, const char* line);

  // The installer's and the fetch's callbacks; run is this object.
  static void status_to_observer(void* run, const char* text);
  static void file_progress_to_observer(void* run, int received, int total);
  static void run_progress_to_observer(void* run, double done, double total);
  static void manifest_progress(void* run, int received, int total);

  quen_file_updater& installer_;
  update_run_settings settings_;
  update_trust_settings trust_settings_;
  quen_env* env_;
  update_run_observer* observer_;
  quen_retry_budget budget_;
  quen_rate_limit rate_limit_;
  const quen_http_endpoint* server_ = nullptr;  // the one that gave the manifest
  std::vector<const quen_http_endpoint*> mirrors_;
  manifest_trust trust_;
  http_fetch_remote_manifest_data remote_;
};

#endif  // QUEN_UPDATER_UPDATE_RUN_H
