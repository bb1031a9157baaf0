// Opening a file that only this user can have written, for reading or
// executing it.
//
// The file is opened without following a symbolic link at its name and
// then looked at through the descriptor, so what passed the checks is what
// is read and executed, whatever happens to the name meanwhile: it must be
// a regular file of this process's effective user that neither group nor
// others may write, with one name (no hard link elsewhere, where someone
// else could reach it).
//
// Thread safety: no shared state; any thread may call.

#ifndef QUEN_CORE_QUEN_PRIVATE_FILE_H
#define QUEN_CORE_QUEN_PRIVATE_FILE_H

enum class quen_private_file_check {
  ok,
  missing,         // nothing at the name
  link,            // a symbolic link at the name
  not_regular,     // a directory, device, pipe or socket
  foreign_owner,   // owned by another user
  open_to_others,  // group or others may write it
  unreadable,      // it cannot be opened or looked at
  many_links,      // it has more than one name (hard links)
};

// Opens path read-only (close on exec, never through a link, never waiting
// for a pipe's writer) and checks it as above. Returns ok with the
// descriptor, owned by the caller, in *fd; otherwise why not, with *fd -1
// and nothing left open.
[[nodiscard]] quen_private_file_check quen_open_private_file(const char* path, int* fd);

// A few words for the log saying why a check failed ("is a symbolic link",
// ...); "passed" for ok. A static string.
const char* quen_private_file_check_text(quen_private_file_check check);

#endif  // QUEN_CORE_QUEN_PRIVATE_FILE_H
