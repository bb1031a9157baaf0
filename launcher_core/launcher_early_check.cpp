/*
 * Foresees the client the boot will try first and hashes its file on a worker thread, so that
 * take_checked can hand the boot an already checked descriptor. start moves the object from idle
 * to running and launches run. run waits on changed_ until a request is pending or a hashing is
 * under way. A request leads to foresee, which reads the manifest and opens the file under the
 * install mutex, and then to adopt, which keeps or replaces work_ and its reader. Each later pass
 * hashes one block until conclude marks the work passed or drops it. All shared state is kept
 * under mutex_, and every change is signalled on changed_; take_checked and stop end the worker
 * through mode_.
 */
#include "launcher_core/launcher_early_check.h"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include "launcher_core/launcher_boot_order.h"
#include "launcher_core/launcher_withdrawn_record.h"
#include "quen_core/pointerarray.h"
#include "quen_core/quen_private_file.h"

namespace {

// How long the worker waits for the install mutex before it looks again
// whether it is to end.
const std::chrono::milliseconds kInstallPause(2);

// to is not cleared first, so callers hand in a fresh manifest.
void copy_entries(const mzu_file_manifest& from, mzu_file_manifest* to) {
  for (const mzu_file_manifest_entry* entry = from.entries; entry != nullptr; entry = entry->next) {
    to->update_entry(entry);
  }
}

// True when path is a private file of this user's, which load_file reads
// (a manifest that is not is left to the boot, which reports it).
bool is_private_file(const char* path) {
  int fd = -1;
  if (quen_open_private_file(path, &fd) != quen_private_file_check::ok) return false;
  close(fd);
  return true;
}

}  // namespace

// The boot's first choice as the worker foresees it: the work it would be
// (phase none: nothing to check) and the file opened for it.
struct launcher_early_check::choice {
  launcher_early_work work;
  // Stays -1 until read_choice opens a file; adopt then either makes it work_fd_ or closes it.
  int fd = -1;
};

// asked_ equals answered_ here, so the worker has nothing to foresee until start raises asked_.
launcher_early_check::launcher_early_check()
    : mode_(mode::idle), asked_(0), answered_(0), foreseeing_(false), work_fd_(-1) {}

// drop_work comes after stop has joined the worker, so no worker can still be reading work_fd_.
launcher_early_check::~launcher_early_check() {
  stop();
  quen_mutex_lock hold(mutex_);
  drop_work();
}

bool launcher_early_check::start(const launcher_early_check_settings& settings) {
  {
    quen_mutex_lock hold(mutex_);
    // Only an idle object starts: a second start, or one after stop or after a failed start,
    // returns false.
    if (mode_ != mode::idle) return false;
    mode_ = mode::running;
    // Raised before the thread exists, so that the worker's first pass foresees at once.
    ++asked_;
  }
  // Written no more once the worker runs.
  settings_ = settings;
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    quen_mutex_lock hold(mutex_);
    mode_ = mode::ended;
    return false;
  }
  return true;
}

void launcher_early_check::refresh() {
  quen_mutex_lock hold(mutex_);
  // Several refreshes before the worker wakes lead to a single foresee, because the worker sets
  // answered_ to asked_ in one step.
  if (mode_ != mode::running) return;
  ++asked_;
  changed_.notify_all();
}

void launcher_early_check::refresh_after_run(const mzu_file_manifest* verified) {
  // The copy is made before the lock is taken, so mutex_ is not held while it is built.
  std::unique_ptr<mzu_file_manifest> copy;
  if (verified != nullptr) {
    copy.reset(new mzu_file_manifest);
    copy_entries(*verified, copy.get());
  }
  {
    quen_mutex_lock hold(mutex_);
    if (mode_ != mode::running) return;
    // A null verified clears reference_, leaving an untrusted folder with nothing to foresee from.
    reference_ = std::move(copy);
  }
  refresh();
}

bool launcher_early_check::settled() {
  quen_mutex_lock hold(mutex_);
  return mode_ != mode::running ||
         (answered_ == asked_ && !foreseeing_ && work_.phase != launcher_early_phase::hashing);
}

launcher_boot_candidate launcher_early_check::take_checked(const char* name, const char* path, const char* hash_text) {
  launcher_early_work wanted;
  wanted.name = name;
  wanted.hash = hash_text != nullptr ? hash_text : "";
  int fd = -1;
  bool known = false;
  // The identity is taken only for a well-formed hash of a private file; otherwise known stays
  // false and the boot's own check runs.
  if (is_sha256_hash_text(hash_text) && quen_open_private_file(path, &fd) == quen_private_file_check::ok) {
    known = launcher_identity_of(fd, &wanted.identity);
    close(fd);
  }
  launcher_boot_candidate candidate;
  {
    quen_mutex_lock hold(mutex_);
    if (known && take(wanted, &candidate.fd)) {
      candidate.check = launcher_boot_check::ok;
      candidate.file = quen_private_file_check::ok;
      candidate.early = true;
    }
    // Any started object becomes ended, so the worker stops after this answer; an idle object
    // stays idle.
    if (mode_ != mode::idle) mode_ = mode::ended;
    changed_.notify_all();
  }
  return candidate.early ? candidate : launcher_check_boot_file(path, hash_text);
}

void launcher_early_check::stop() {
  {
    quen_mutex_lock hold(mutex_);
    mode_ = mode::ended;
    changed_.notify_all();
  }
  // The join happens outside the lock because the worker needs mutex_ to see ended and return.
  if (worker_.joinable()) worker_.join();
}

bool launcher_early_check::take(const launcher_early_work& wanted, int* fd) {
  // The hashing under way goes on; nothing new is taken on.
  if (mode_ == mode::running) mode_ = mode::finishing;
  changed_.notify_all();
  for (;;) {
    switch (use_for(wanted)) {
      case launcher_early_use::take:
        *fd = work_fd_;
        work_fd_ = -1;
        work_ = launcher_early_work();
        return true;
      case launcher_early_use::check:
        return false;
      case launcher_early_use::wait:
        // Only a running worker hashes; it ends the hashing or drops it.
        changed_.wait(mutex_);
        break;
    }
  }
}

launcher_early_use launcher_early_check::use_for(const launcher_early_work& wanted) {
  launcher_file_identity work_now;
  // A passed work whose descriptor no longer yields an identity is not offered, and the boot
  // checks the file itself.
  if (work_.phase == launcher_early_phase::passed && !launcher_identity_of(work_fd_, &work_now)) {
    return launcher_early_use::check;
  }
  return launcher_early_use_for(work_, wanted.name.c_str(), wanted.hash.c_str(), wanted.identity, work_now);
}

void launcher_early_check::run() {
  std::unique_ptr<file_sha256_reader> reader;  // the hashing of the work, while it is under way
  for (;;) {
    std::unique_ptr<mzu_file_manifest> reference;
    bool foresee_now = false;
    {
      quen_mutex_lock hold(mutex_);
      // The worker sleeps while it is running with no new request and no hashing under way.
      while (mode_ == mode::running && answered_ == asked_ && work_.phase != launcher_early_phase::hashing) {
        changed_.wait(mutex_);
      }
      const bool hashing = work_.phase == launcher_early_phase::hashing;
      // ended stops the worker at once; finishing lets only a hashing under way run to its end,
      // and any pending request is ignored.
      if (mode_ == mode::ended || (mode_ == mode::finishing && !hashing)) {
        if (hashing) drop_work();
        return;
      }
      if (mode_ == mode::running && answered_ != asked_) {
        answered_ = asked_;
        foreseeing_ = foresee_now = true;
        if (reference_) {
          // reference_ is copied under the lock, so foresee works on the worker's own copy while
          // refresh_after_run may replace the shared one.
          reference.reset(new mzu_file_manifest);
          copy_entries(*reference_, reference.get());
        }
      }
    }
    if (foresee_now) {
      choice chosen;
      foresee(reference.get(), &chosen);
      adopt(&chosen, &reader);
      // Going back to the wait means that a request made during foresee is answered on the next
      // pass.
      continue;
    }
    // Hashing one block per pass lets the worker look at the mode and at new requests between
    // blocks; a false step means the end was reached or the read failed, and conclude decides
    // which.
    before(launcher_early_step::hash);
    if (!reader->step()) {
      conclude(reader.get());
      reader.reset();
    }
  }
}

void launcher_early_check::foresee(mzu_file_manifest* reference, choice* chosen) {
  before(launcher_early_step::foresee);
  quen_mutex* install = settings_.install_mutex;
  if (install == nullptr) {
    read_choice(reference, chosen);
    return;
  }
  for (;;) {
    // try_lock is polled instead of lock so that a worker told to end is never held behind an
    // install; giving up leaves chosen empty (phase none).
    if (install->try_lock()) {
      read_choice(reference, chosen);
      install->unlock();
      return;
    }
    if (!pause_for_install()) return;
  }
}

bool launcher_early_check::pause_for_install() {
  quen_mutex_lock hold(mutex_);
  if (mode_ != mode::running) return false;
  // Wakes after kInstallPause or on any notify, and the mode is then looked at again.
  changed_.wait_for(mutex_, kInstallPause);
  return mode_ == mode::running;
}

void launcher_early_check::read_choice(mzu_file_manifest* reference, choice* chosen) {
  mzu_file_manifest manifest;
  mzu_file_manifest* entries = reference;
  if (!settings_.manifest_path.empty()) {
    const char* path = settings_.manifest_path.c_str();
    // With a manifest path, the file must be private and must load; otherwise nothing is chosen,
    // even when a reference exists.
    if (!is_private_file(path) || manifest.load_file(path) <= 0) return;
    entries = &manifest;
  }
  // No manifest path and no reference, as for an untrusted folder before the run has ended, means
  // nothing to foresee.
  if (entries == nullptr) return;
  // A damaged record withdraws nothing, for the boot as here.
  update_release_plan withdrawn;
  if (!settings_.withdrawn_record_path.empty()) {
    static_cast<void>(launcher_withdrawn_record_read(settings_.withdrawn_record_path.c_str(), &withdrawn));
  }
  PointerArray<const char> names;
  // An unset beta_mode counts as 0.
  const int beta = settings_.beta_mode != nullptr ? settings_.beta_mode() : 0;
  const int count = launcher_list_boot_order(entries, settings_.directory.c_str(), beta, &withdrawn, &names);
  char previous[launcher_crash_detect_line_size];
  // The previous crash-detect line lets launcher_boot_passes_over skip the names the boot would
  // skip because of it.
  launcher_read_crash_detect_file(settings_.crash_detect_path.c_str(), previous, sizeof(previous));
  for (int i = 0; i < count; ++i) {
    const char* name = names.get(i);
    if (launcher_boot_passes_over(name, previous, count)) continue;
    mzu_file_manifest_entry key;
    // key only borrows name for the lookup and is set back to null right after it.
    key.name = const_cast<char*>(name);
    const mzu_file_manifest_entry* entry = entries->get(&key);
    key.name = nullptr;
    // What the boot would refuse before hashing it is passed over, as the
    // boot passes over it to the next in line.
    if (entry == nullptr || !is_sha256_hash_text(entry->hash)) continue;
    const std::string path = settings_.directory + "/" + name;
    int fd = -1;
    if (quen_open_private_file(path.c_str(), &fd) != quen_private_file_check::ok) continue;
    // The identity taken from this descriptor is what use_for and conclude later compare the file
    // at the path against.
    if (!launcher_identity_of(fd, &chosen->work.identity)) {
      close(fd);
      continue;
    }
    // The first name whose file opens becomes the choice; from here chosen->fd is adopt's to keep
    // or close.
    chosen->work.phase = launcher_early_phase::hashing;
    chosen->work.name = name;
    chosen->work.hash = entry->hash;
    chosen->fd = fd;
    return;
  }
}

void launcher_early_check::adopt(choice* chosen, std::unique_ptr<file_sha256_reader>* reader) {
  quen_mutex_lock hold(mutex_);
  // Cleared even when the choice is discarded, so that settled can become true.
  foreseeing_ = false;
  changed_.notify_all();
  const bool found = chosen->work.phase != launcher_early_phase::none;
  // Past its time, or the very file of the work: the work stays as it is.
  if (mode_ != mode::running || (found && use_for(chosen->work) != launcher_early_use::check)) {
    if (chosen->fd >= 0) close(chosen->fd);
    return;
  }
  // The old descriptor and the reader reading it both go before the new pair is set.
  drop_work();
  reader->reset();
  // With no choice found nothing is hashed, and the worker waits for the next request.
  if (!found) return;
  work_ = chosen->work;
  work_fd_ = chosen->fd;
  reader->reset(new file_sha256_reader(work_fd_));
}

void launcher_early_check::conclude(file_sha256_reader* reader) {
  unsigned char digest[file_sha256_bytes];
  // The digest is completed outside the lock; only the verdict is recorded under it.
  const bool read = reader->finish(digest) == file_sha256_result::ok;
  quen_mutex_lock hold(mutex_);
  launcher_file_identity now;
  // Bytes written meanwhile change the change time: such a file is let go.
  if (read && sha256_matches_hash_text(digest, work_.hash.c_str()) && launcher_identity_of(work_fd_, &now) &&
      launcher_file_unchanged(work_.identity, now)) {
    // A passed work keeps its descriptor open so that take can hand it to the boot.
    work_.phase = launcher_early_phase::passed;
  } else {
    drop_work();
  }
  changed_.notify_all();
}

void launcher_early_check::drop_work() {
  // Safe to repeat: a second call finds work_fd_ at -1 and an empty work.
  if (work_fd_ >= 0) close(work_fd_);
  work_fd_ = -1;
  work_ = launcher_early_work();
}

void launcher_early_check::before(launcher_early_step step) {
  if (settings_.before_step != nullptr) settings_.before_step(settings_.step_user_data, step);
}
