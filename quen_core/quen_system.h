// Process-level system calls: the inter-process file lock and the run lock
// built on it, the working directory, and sleeping.
//
// The file lock is a POSIX record lock (lockf): it keeps other processes
// out, not other threads of this process, and lasts while its descriptor
// stays open (or until the process ends). The lock functions and the
// working directory functions may be called from any thread; the run lock
// is process-wide state without a mutex, to be used from one thread at a
// time.

#ifndef QUEN_CORE_QUEN_SYSTEM_H
#define QUEN_CORE_QUEN_SYSTEM_H

// Opens (creating with mode 0600 when missing; never through a symbolic
// link; closed on exec, so a program this process becomes does not keep
// the lock) the lock file at path and locks it without waiting. Returns
// the descriptor holding the lock (0 or more), which the caller hands to
// quen_release_file_lock; -1 when another process holds the lock; -2 when
// the file cannot be opened or locked for any other reason. Nothing is left
// open on failure. The file's contents are never touched and it is never
// removed.
int quen_try_get_file_lock(const char* path);

// Unlocks and closes a descriptor from quen_try_get_file_lock. 1 when the
// unlock succeeded, 0 when it failed (the descriptor is closed all the
// same) or fd is negative (nothing is closed).
int quen_release_file_lock(int fd);

// Takes the process-wide run lock on the lock file at path. 1 when it is
// now held, 0 when not (after a failure the run lock counts as not held).
int quen_get_program_run_lock(const char* path);

// Releases the run lock when it is held; otherwise does nothing.
void quen_release_program_run_lock();

// Fills buf (size bytes) with the current working directory and returns
// buf, or returns null when it does not fit or cannot be found (as getcwd).
char* quen_getcwd(char* buf, int size);

// Changes the working directory: 0 on success, -1 on failure (as chdir,
// with errno set).
int quen_chdir(const char* path);

// Sleeps for ms milliseconds with one nanosleep; a sleep interrupted by a
// signal ends early. A value of 0 or less returns at once.
void quen_sleep_ms(int ms);

#endif  // QUEN_CORE_QUEN_SYSTEM_H
