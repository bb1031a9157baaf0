// Whether the executables folder may be believed, decided once at start-up
// before anything repairs or writes it.
//
// A folder that others could write, or that is not this user's, may hold
// anything another user put there, the local manifest included. Such a
// folder is untrusted as a whole for this process: one of this user's is
// repaired to mode 0700 first (so that nobody else can put anything there
// any more, and the next start trusts what this run installs), then its
// local manifest is discarded (removed, so that the update run fetches
// every client afresh), and only files whose bytes match the manifest this
// run accepts may boot (launcher_boot.h).
//
// Main thread, at start-up, before any other thread runs. Uses the paths of
// launcher_state.h and sets executables_untrusted.

#ifndef LAUNCHER_CORE_LAUNCHER_EXECUTABLES_TRUST_H
#define LAUNCHER_CORE_LAUNCHER_EXECUTABLES_TRUST_H

// Looks at executable_dest_dir without following a link. A folder that is
// missing or private to this user is trusted; otherwise sets
// executables_untrusted, repairs a folder of this user's that others may
// write, removes manifest_file_name and logs why in one line. Returns
// executables_untrusted.
bool launcher_judge_executables_folder();

#endif  // LAUNCHER_CORE_LAUNCHER_EXECUTABLES_TRUST_H
