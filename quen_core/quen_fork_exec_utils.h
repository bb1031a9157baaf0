// Starting other programs: replacing this process with a client image,
// running one in a new session of its own, checking that an image file is
// plausible, and handing a URL or document to the desktop.
//
// Failures are reported through library_code_notify (category 2 for errors,
// 256 for traces). Any thread may call these functions, but forking from a
// process with several threads gives the child only the calling thread;
// the children here do nothing but exec.

#ifndef QUEN_CORE_QUEN_FORK_EXEC_UTILS_H
#define QUEN_CORE_QUEN_FORK_EXEC_UTILS_H

#include <signal.h>

// 1 while quen_http_fork waits for the desktop's open command, else 0. A
// signal handler of the embedding program can read it to tell that the
// child it sees ending belongs to that command.
extern volatile sig_atomic_t quen_core_system_libc_call_in_progress;

// Makes path executable by its owner (mode 0700), then replaces this
// process with it, passing argv (null-terminated; argv[0] is the name the
// program sees). Does not return on success: the program keeps this
// process's id, environment and open descriptors (but those marked close
// on exec). Returns after a failed chmod of a file this process may not
// execute as it is (the exec is then not tried) or a failed exec, both
// reported; a failed chmod of a file it may execute is reported and the
// exec tried.
void quen_boot_exec(const char* path, char* const argv[]);

// The same for a file already opened and checked (quen_private_file.h):
// makes the open file fd executable by its owner (a failure is reported and
// the exec tried all the same) and replaces this process with it through
// the platform layer (quen_platform_exec_opened), so that on Linux the
// bytes run are those read through fd. Returns only after a failed exec,
// reported; fd stays the caller's.
void quen_boot_exec_opened(int fd, const char* path, char* const argv[]);

// Makes path executable by its owner, then starts it with argv in a child
// process that leaves this session (setsid) first. Returns 1 in the parent
// once the child exists (it is not waited for; the caller reaps it or
// ignores SIGCHLD), 0 after a reported chmod or fork failure. A child whose
// exec fails reports it and ends with exit code 1.
int quen_fork_exec(const char* path, char* const argv[]);

// 1 when path cannot be opened for reading or holds fewer than 100 bytes
// (both reported), else 0.
int quen_is_boot_file_bad(const char* path);

// Asks the desktop to open target (a URL or a file name) with its default
// application; the target reaches the desktop's open command as one single
// argument, never through a shell. Waits for that command to end. Returns 1
// when it ran and ended normally (its exit status is not looked at) or when
// its status was lost because this process ignores SIGCHLD; otherwise
// reports the error number and returns 0.
int quen_http_fork(const char* target);

#endif  // QUEN_CORE_QUEN_FORK_EXEC_UTILS_H
