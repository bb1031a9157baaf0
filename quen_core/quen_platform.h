// Questions the library asks the operating system that have a different
// answer on each platform. This file is the Linux answer; a macOS build
// supplies its own quen_platform.cpp behind the same declarations.
//
// Thread safety: the functions keep no state and may be called from any
// thread, but they read the environment, which must not change meanwhile.

#ifndef QUEN_CORE_QUEN_PLATFORM_H
#define QUEN_CORE_QUEN_PLATFORM_H

#include <sys/types.h>

// Stores the current user's home directory, as UTF-8 text with its NUL, in
// dest of size bytes and returns 1. Returns 0 when the platform has no
// answer or the answer (with its NUL) does not fit; dest then holds an
// empty string when size >= 1.
//
// On Linux the answer is the one the desktop libraries give: the variable
// HOME when it is set and not empty, else the home directory of the real
// user id in the password database.
int quen_platform_get_home_directory(char* dest, int size);

// Has the desktop open target (a URL or a file name) with its default
// application and waits for the desktop's open command to end. The command
// runs without a shell and gets target as one single argument; a target
// starting with '-' is passed as "./" followed by target, so that the
// command cannot take it for an option. Returns 1 when the command ran and
// ended normally, whatever its exit status; otherwise 0 with errno telling
// why (ECHILD when this process ignores SIGCHLD, so that the status is lost;
// EINTR when the command was ended by a signal).
//
// On Linux the command is xdg-open, looked up in PATH.
int quen_platform_desktop_open(const char* target);

// The system's own proxy setting of the given name, for the places where a
// desktop keeps proxies apart from the environment. name is one of the
// environment's names ("https_proxy", "http_proxy", "all_proxy",
// "no_proxy"), so that both are read the same way. Stores the value, with
// its NUL, in dest of size bytes and returns 1; returns 0 (dest empty when
// size >= 1) when the system sets none or the value does not fit.
//
// On Linux the answer is always none: the desktop's settings reach programs
// through the environment. A macOS build reads the network settings here
// (the HTTP and HTTPS proxies with their ports, and the exception list).
int quen_platform_get_proxy_setting(const char* name, char* dest, int size);

// Replaces this process with the program in the open file fd, the file at
// path, passing argv (null-terminated) and the environment. Returns only
// when that failed, with errno telling why; fd stays the caller's.
//
// On Linux the descriptor itself is executed (fexecve), so the bytes run
// are the bytes read through fd even when path names another file by now.
// Every other descriptor above standard error is marked close on exec
// first, whoever opened it, so the program gets standard input, output and
// error alone. A script (a file beginning with "#!") is run by its
// interpreter through /dev/fd/N, so its descriptor is then left open
// across the exec: the script inherits that one, read-only. A program
// keeps it closed on exec. path is not used.
// A macOS build executes path (execv), which the caller keeps inside a
// directory only this user may change.
void quen_platform_exec_opened(int fd, const char* path, char* const argv[]);

// A path that names the program file this process runs, for starting
// another process of the same program: stored with its NUL in dest of size
// bytes. Returns 1; 0 (dest empty when size >= 1) when the platform has no
// answer or it does not fit.
//
// On Linux "/proc/self/exe", which names the very file this process was
// started from even after its name was given to another file. A macOS
// build gives the executable's path (_NSGetExecutablePath), which the
// caller keeps inside a directory only this user may change.
int quen_platform_own_program(char* dest, int size);

// Starts the program at path with argv and envp (both null-terminated) as
// a process detached from this one: in a session of its own (no
// controlling terminal; no signal for this process's group or terminal
// reaches it), with standard input, output and error on /dev/null and no
// other descriptor of this process, whether marked close-on-exec or not,
// every signal at its default action and none blocked. Nothing but the
// exec runs in the new process before the program (no fork of this
// process's state), so any thread of a threaded process may call it. The
// working directory, umask and resource limits are this process's.
// Returns the new process's id (a child of this process, which may reap it
// or leave it to whoever this process becomes), or -1 with errno set when
// it could not be started (path not executable, /dev/null missing, no
// memory or processes).
//
// On Linux posix_spawn with POSIX_SPAWN_SETSID and every descriptor from 3
// on closed (posix_spawn_file_actions_addclosefrom_np). A macOS build uses
// posix_spawn with POSIX_SPAWN_SETSID and POSIX_SPAWN_CLOEXEC_DEFAULT.
pid_t quen_platform_spawn_detached(const char* path, char* const argv[], char* const envp[]);

// Prepares the environment of the window toolkit before it initialises:
// what the launcher's window does not need is left out. On Linux GDK_GL
// is set to "disable" (the toolkit then never sets up OpenGL, which the
// window does not use) unless the user has set GDK_GL already. A macOS
// build does nothing. Main thread, before any other thread runs.
void quen_platform_prepare_toolkit();

#endif  // QUEN_CORE_QUEN_PLATFORM_H
