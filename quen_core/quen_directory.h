// Creating directories: every directory along a path, a directory private
// to this user, and a directory that is proved writable by creating and
// removing a test file in it. The configuration directory set-up and the
// update engine build on these.
//
// Paths are assembled in Buffers, so a path longer than 5999 characters is
// cut. Thread safety: no state is kept; any thread may call, but the test
// file name is the same for every caller, so two threads must not check the
// same directory at once.

#ifndef QUEN_CORE_QUEN_DIRECTORY_H
#define QUEN_CORE_QUEN_DIRECTORY_H

struct Buffer;

// The name of the test file that proves a directory writable: created and
// removed again in it. A name of the launcher's own, which no published
// file may have (update_protocol.h).
const char quen_directory_probe_name[] = "xx-rw-test.qqq";

// Creates, with the given mode, every directory named along path: the text
// up to each '/' or '\' separator. The text after the last separator names
// a file and is not created, so "a/b/c" creates a and a/b, "a/b/c/" also
// a/b/c. A leading separator makes the path absolute; empty components are
// skipped; the created path always uses '/'. Components longer than 5998
// characters are cut.
//
// Returns 1 when every directory exists afterwards. Returns 0 at the first
// directory whose mkdir fails with anything but EEXIST, appending that
// directory's path to *errors when errors is not null; directories created
// before stay. A null path is reported (category 4) and returns 0.
int quen_recursive_mkdir(const char* path, int mode, Buffer* errors);

// What lies at a path, seen without following a symbolic link there.
enum quen_directory_occupant {
  quen_directory_missing,  // nothing
  quen_directory_private,  // a directory of this process's effective user
                           // that neither group nor others may write
  quen_directory_open,     // such a directory that group or others may write
  quen_directory_foreign,  // anything else: another owner, a link, a file,
                           // or a path that cannot be looked at
};

// Looks at path with lstat; trailing slashes are dropped first (lstat would
// follow a link named with one) and the empty path is the working
// directory. Paths longer than 5999 characters are cut.
quen_directory_occupant quen_look_at_directory(const char* path);

// Why a folder with occupant may not be believed, in words that follow
// its name ("could be written by other users", "is not a folder of this
// user's"), for quen_directory_open and quen_directory_foreign; null for
// the others.
const char* quen_directory_distrust_text(quen_directory_occupant occupant);

// True when no directory above path can be changed by another user, so
// that nobody else can replace path (or a directory on the way to it) with
// one of theirs: each existing directory above it, its links resolved, must
// belong to this process's effective user or to root, and must not be
// writable by group or others unless it is sticky (as /tmp is, where only
// an entry's owner may rename or remove it). Directories above path that do
// not exist yet are not looked at (they would be created private). A
// relative path is taken from the working directory. False also when the
// directories cannot be looked at.
[[nodiscard]] bool quen_directory_ancestors_private(const char* path);

// Creates directory and its parents (quen_recursive_mkdir, mode 0700) and
// makes sure the directory itself is private: a real directory of this
// process's effective user that neither group nor others may write. One of
// ours that group or others may write is repaired to mode 0700 through a
// descriptor opened without following links, and the repair is reported in
// one line (category 2). Returns 1 when the directory is private afterwards.
// Returns 0 when it cannot be created (the directory that failed is appended
// to *errors when errors is not null), or when it belongs to another user,
// is not a real directory or cannot be repaired (the directory is appended).
// An empty directory is the current working directory. A null directory is
// reported (category 4) and returns 0.
int quen_create_private_directory(const char* directory, Buffer* errors);

// Creates directory and its parents and makes it private as
// quen_create_private_directory does (mode is not used), then proves it
// writable with the test file quen_directory_probe_name: created with O_CREAT |
// O_EXCL | O_NOFOLLOW, so neither a symbolic link planted at that name nor
// another file is ever written through, and removed again. An entry left at
// that name (by a crash, or planted) is removed first, without following it.
// An empty directory tests the current working directory, whose ownership
// is not checked. Returns 1 on success; 0 when the directory is refused or
// the test file cannot be created, appending the failing path to *errors
// when errors is not null. A null directory is reported (category 4) and
// returns 0.
int quen_create_and_check_writeable_directory(const char* directory, int mode, Buffer* errors);

#endif  // QUEN_CORE_QUEN_DIRECTORY_H
