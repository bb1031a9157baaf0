// The check of the client to boot, made while the window waits.
//
// The launcher waits about a second before it boots (launcher_control.h),
// and checking a client's bytes at the boot costs tens of milliseconds per
// 100 MB. A worker thread does that check during the wait: it foresees the client
// the boot will try first (launcher_boot_order.h: the entries of the local
// manifest, or for an untrusted executables folder those of the manifest
// the update run verified, beta mode, the record of withdrawn releases and
// the crash-detect file), opens its
// file as the boot does (quen_private_file.h: no link followed, a private
// regular file of one name) and hashes it through that descriptor against
// its entry's SHA-256 digest. The boot then executes that very descriptor
// without a second check when the rules of launcher_early_verdict.h allow
// it, waits for the hashing when it is still under way on that file, and
// otherwise checks the file itself as it would have without this check.
// Only the boot decides: the worker says nothing of its own in the log,
// refuses nothing and drops nothing from the manifest.
//
// The worker reads the manifest and opens the file holding install_mutex
// (launcher_state.h), so that no install falls between the two; it hashes
// without it. Whenever the choice may have changed it is asked to foresee
// it again (refresh: beta mode toggled; refresh_after_run: the update run
// ended and may have installed a newer client or a new file under the
// name): the hashing of the same file goes on, another file is hashed
// afresh and what was checked before is let go.
//
// Thread safety: start and stop, which start and join the worker, are
// never called at the same time (nor the destructor with either); the
// other calls, meant for the main thread, may come from any thread. The
// object's state is shared with its worker thread under its mutex. The
// worker reads beta mode through the settings' function while the main
// thread may change it. It never ends the process; stop abandons the
// hashing within one block and waits for the worker to end.

#ifndef LAUNCHER_CORE_LAUNCHER_EARLY_CHECK_H
#define LAUNCHER_CORE_LAUNCHER_EARLY_CHECK_H

#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

#include "launcher_core/launcher_boot_check.h"
#include "launcher_core/launcher_early_verdict.h"
#include "quen_core/quen_mutex.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_trust/file_sha256.h"

// The steps of the worker's work, for a test's pause.
enum class launcher_early_step {
  foresee,  // about to foresee the boot's choice
  hash,     // about to hash the next block
};

struct launcher_early_check_settings {
  // The local manifest whose entries the boot believes; empty when the
  // executables folder is untrusted (the entries then come from
  // refresh_after_run alone).
  std::string manifest_path;
  // The executables folder, the crash-detect file and the record of
  // withdrawn releases (launcher_withdrawn_record.h; empty: none).
  std::string directory;
  std::string crash_detect_path;
  std::string withdrawn_record_path;
  // Held while the manifest is read and the file opened; null: none.
  quen_mutex* install_mutex = nullptr;
  // Beta mode, read at each choice (config_get_beta_test_enable).
  int (*beta_mode)() = nullptr;
  // Called on the worker thread before each step, when set; a test puts
  // its own function here to hold the worker at a known point.
  void (*before_step)(void* user_data, launcher_early_step step) = nullptr;
  void* step_user_data = nullptr;
};

class launcher_early_check {
 public:
  // Not started: nothing is checked early.
  launcher_early_check();
  // stop(), then closes what was checked and not taken.
  ~launcher_early_check();
  launcher_early_check(const launcher_early_check&) = delete;
  launcher_early_check& operator=(const launcher_early_check&) = delete;

  // Starts the worker, which foresees the boot's choice and hashes it. At
  // most once per object. Returns false when no thread could be started
  // (the boot then checks as without this check).
  bool start(const launcher_early_check_settings& settings);

  // The boot's choice may have changed: the worker foresees it again. Does
  // nothing unless the worker runs.
  void refresh();

  // The update run has ended: verified (copied; null for none) holds the
  // entries of the manifest it verified, which an untrusted folder's boot
  // believes; then as refresh().
  void refresh_after_run(const mzu_file_manifest* verified);

  // True when no work is under way or asked for: the worker is not
  // running, or it has foreseen the latest choice and hashed it (passed or
  // not). The control holds off the boot until then.
  bool settled();

  // For the boot of the client name, whose file is at path and whose
  // entry's hash text is hash_text: the checked descriptor of the early
  // check (check ok, early true) when launcher_early_use_for says take,
  // after waiting while it says wait; otherwise launcher_check_boot_file's
  // candidate (early false). Either way the worker takes on no more work
  // and ends.
  [[nodiscard]] launcher_boot_candidate take_checked(const char* name, const char* path, const char* hash_text);

  // Abandons the work (the hashing stops within one block; the worker
  // gives up waiting for install_mutex) and waits for the worker to end.
  // Safe to call more than once, and when never started.
  void stop();

 private:
  enum class mode {
    idle,       // not started
    running,    // foresees on request and hashes
    finishing,  // the boot waits: the hashing under way goes on, nothing new
    ended,      // nothing more; the worker ends or has ended
  };
  struct choice;

  // The worker's loop.
  void run();
  // Reads the manifest (or, without one, takes the entries of reference,
  // the worker's own copy) and opens the file of the boot's first choice,
  // holding the install mutex (polled, so that the worker sees when it is
  // to end: chosen is then left empty).
  void foresee(mzu_file_manifest* reference, choice* chosen);
  // The same once the install mutex is held (or there is none).
  void read_choice(mzu_file_manifest* reference, choice* chosen);
  // Keeps the work when chosen is about its very file, else lets it go and
  // starts the hashing of chosen (if any) with reader.
  void adopt(choice* chosen, std::unique_ptr<file_sha256_reader>* reader);
  // The hashing with reader has read to the end or failed: the work passes
  // or is let go.
  void conclude(file_sha256_reader* reader);
  // Lets the work go (its descriptor closed).
  void drop_work() REQUIRES(mutex_);
  // Waits a moment for the install mutex to be free; false when the
  // worker is to end.
  bool pause_for_install();
  // Calls the settings' before_step, if any.
  void before(launcher_early_step step);
  // launcher_early_use_for of the work for wanted (its name, hash and the
  // identity of the file now at its path).
  launcher_early_use use_for(const launcher_early_work& wanted) REQUIRES(mutex_);
  // What take_checked decides, waiting while the work is hashing the file
  // wanted: true with the work's descriptor taken into *fd.
  bool take(const launcher_early_work& wanted, int* fd) REQUIRES(mutex_);

  launcher_early_check_settings settings_;  // set before the worker starts
  std::thread worker_;                      // the main thread's

  quen_mutex mutex_;
  std::condition_variable_any changed_;  // signalled whenever the state below changes
  mode mode_ GUARDED_BY(mutex_);
  // Requests to foresee made, and the last one the worker took on.
  unsigned asked_ GUARDED_BY(mutex_);
  unsigned answered_ GUARDED_BY(mutex_);
  // True while the worker foresees.
  bool foreseeing_ GUARDED_BY(mutex_);
  // The work and its open descriptor (-1: none). While the work is hashing
  // only the worker closes the descriptor.
  launcher_early_work work_ GUARDED_BY(mutex_);
  int work_fd_ GUARDED_BY(mutex_);
  // The entries an untrusted folder's boot believes; null: none.
  std::unique_ptr<mzu_file_manifest> reference_ GUARDED_BY(mutex_);
};

#endif  // LAUNCHER_CORE_LAUNCHER_EARLY_CHECK_H
