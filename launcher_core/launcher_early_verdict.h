// The rules of the check made during the window's wait
// (launcher_early_check.h), as plain logic: which file a piece of that
// work is about, and what the boot does with it.
//
// The work is about one client: its name, the hash text of the entry it
// was checked against, and the open file it was checked through, known by
// its identity (device and inode) and its state when the hashing began
// (size, modification and change times). The boot takes that work only for
// the client it is about to boot, checked against the same hash text,
// while the file at the client's path is still that very file and nothing
// has changed it since the hashing began (a write changes its change time,
// which no one can set back). Anything else is checked by the boot as if
// there had been no early check: a file swapped in at the name, one
// rewritten in place, a new install under the name, another entry or
// another choice (beta mode toggled, a newer client installed).
//
// Thread safety: no shared state.

#ifndef LAUNCHER_CORE_LAUNCHER_EARLY_VERDICT_H
#define LAUNCHER_CORE_LAUNCHER_EARLY_VERDICT_H

#include <sys/types.h>
#include <time.h>

#include <string>

// Which file an open descriptor is and its state.
struct launcher_file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{0, 0};
  timespec changed{0, 0};
};

// The identity of the open file fd; false when it cannot be looked at.
[[nodiscard]] bool launcher_identity_of(int fd, launcher_file_identity* identity);

// True when now is the file of before (device and inode) with the same
// size, modification and change times.
bool launcher_file_unchanged(const launcher_file_identity& before, const launcher_file_identity& now);

// How far the check of a client has got.
enum class launcher_early_phase {
  none,     // nothing checked (or what was checked failed)
  hashing,  // its bytes are being hashed
  passed,   // its bytes match the hash text
};

// The work of the early check: the client checked or being checked.
struct launcher_early_work {
  launcher_early_phase phase = launcher_early_phase::none;
  std::string name;
  std::string hash;
  // The open file's identity when the hashing began.
  launcher_file_identity identity;
};

// What the boot does with the work for the client it is about to boot.
enum class launcher_early_use {
  take,   // the work passed for this very file, unchanged since: execute
          // the descriptor it hashed, with no second check
  wait,   // the work is hashing this very file: wait for its end
  check,  // anything else: check the file now, as without an early check
};

// The use of work for the boot of name against hash, whose path now opens
// as the file at_path; work_now is the identity of the work's descriptor
// now (looked at only when it passed).
launcher_early_use launcher_early_use_for(const launcher_early_work& work, const char* name, const char* hash,
                                          const launcher_file_identity& at_path,
                                          const launcher_file_identity& work_now);

#endif  // LAUNCHER_CORE_LAUNCHER_EARLY_VERDICT_H
