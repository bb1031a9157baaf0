// The per-user configuration directory: every file the launcher keeps lives
// below it. It is chosen once per process from a base name, created if
// needed and proved writable; afterwards everybody reads its path.
//
// Candidates, in order: the platform's home directory + "/Library/" + base
// (the value of HOME when the platform gives no answer), "." + base in the
// working directory, "/tmp/" + base, and base in the working directory; the
// first that passes is taken. A candidate that already exists is taken only
// when it is a real directory (not a symbolic link) owned by this process's
// effective user and not writable by group or others, since programs are
// later run from inside it. A candidate with a directory above it that
// another user could change (quen_directory_ancestors_private: writable by
// group or others and not sticky, or owned by another user than this one
// or root) is refused outright, so that nobody can swap the directory for
// one of theirs while the launcher runs.
//
// Thread safety: set up on the main thread before other threads start;
// afterwards any thread may read the path.

#ifndef QUEN_CLIENT_CORE_QUEN_CLIENT_CONFIG_DIR_H
#define QUEN_CLIENT_CORE_QUEN_CLIENT_CONFIG_DIR_H

// Chooses, creates and stores the configuration directory for base. HOME
// must be set (reported with category 4 when not). Returns 1 when a
// candidate passed and its path is stored (reported at category 256), 0
// when none did (reported with category 16; a path stored before is kept)
// or base is null. A second call is reported as an error (category 4) but
// sets up again.
int quen_client_set_up_config_directory(const char* base);

// The stored path, without a trailing slash, or null before a successful
// set-up. It lives until the process ends or a later set-up replaces it.
const char* quen_client_get_config_directory_path();

// 1 when path is, or could be created as, a writable directory private to
// this user (see above), else 0. Reports "Checking config directory: " and
// the path, with " [FAIL]" on failure (category 256).
int quen_client_verify_config_directory_path(const char* path);

// Changes the working directory to the stored path. Returns 1 on success;
// 0 without a stored path or when chdir fails, reporting a missing, denied
// or non-directory target (category 4).
int quen_client_cd_to_config_directory();

#endif  // QUEN_CLIENT_CORE_QUEN_CLIENT_CONFIG_DIR_H
