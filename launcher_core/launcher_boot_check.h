// The check a client file passes before it is booted: the bytes executed
// must be the bytes its manifest entry's SHA-256 digest names.
//
// The file is opened without following a link and must be a regular file
// of this user's that neither group nor others may write
// (quen_core/quen_private_file.h); its bytes are hashed through that
// descriptor, which is then the one executed, so nothing can be swapped in
// between the check and the exec.
//
// Thread safety: no shared state; any thread may call.

#ifndef LAUNCHER_CORE_LAUNCHER_BOOT_CHECK_H
#define LAUNCHER_CORE_LAUNCHER_BOOT_CHECK_H

#include "quen_core/quen_private_file.h"

struct Buffer;

enum class launcher_boot_check {
  ok,
  file_refused,  // the file failed the checks of quen_open_private_file
  no_digest,     // the entry's hash is no SHA-256 digest
  unreadable,    // the file could not be read to its end
  mismatch,      // its bytes are not the ones of the entry's digest
};

struct launcher_boot_candidate {
  launcher_boot_check check = launcher_boot_check::file_refused;
  quen_private_file_check file = quen_private_file_check::unreadable;  // why a file was refused
  int fd = -1;  // open (close on exec) when check is ok; the caller closes it
  bool early = false;  // checked during the window's wait (launcher_early_check.h)
};

// Checks the file at path against hash_text, its entry's hash. Returns the
// candidate with check ok and the open descriptor; otherwise the reason and
// fd -1 (nothing left open).
[[nodiscard]] launcher_boot_candidate launcher_check_boot_file(const char* path, const char* hash_text);

// Appends why a candidate whose check is not ok failed, in a few plain
// words without a line feed ("its file is a symbolic link").
void launcher_describe_boot_check(const launcher_boot_candidate& candidate, Buffer* reason);

// Appends the one plain line (with its line feed) that says why the client
// name is not booted, for a candidate whose check is not ok.
void launcher_describe_boot_refusal(const char* name, const launcher_boot_candidate& candidate, Buffer* line);

#endif  // LAUNCHER_CORE_LAUNCHER_BOOT_CHECK_H
