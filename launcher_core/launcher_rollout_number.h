// This installation's roll-out number (quen_updater/release_step.h): drawn
// once, kept in the configuration directory, sent nowhere.
//
// The file holds the number in decimal (0 to release_number_range - 1,
// without sign or leading zero) and one line feed. With no file there, a
// number is drawn with env's random numbers and the file is created
// exclusively, never through a link (O_CREAT | O_EXCL | O_NOFOLLOW, mode
// 0600). A file that holds anything else, or that cannot be read (a
// symbolic link at its name, say), is damaged: a new number is drawn,
// replaces the file through quen_atomic_file.h, and the log says so ("The
// roll-out number in 'PATH' was damaged: a new one was drawn."). A number
// that cannot be kept is used for this run all the same, and the log says
// that it could not be kept.
//
// Thread safety: no shared state; the launcher calls it on its update
// run's thread, under the updater lock, so no two launchers draw at once.

#ifndef LAUNCHER_CORE_LAUNCHER_ROLLOUT_NUMBER_H
#define LAUNCHER_CORE_LAUNCHER_ROLLOUT_NUMBER_H

#include <stdint.h>

#include "quen_core/quen_env.h"

// The number kept at path, or a new one drawn with env (see above).
[[nodiscard]] int64_t launcher_rollout_number(const char* path, quen_env* env);

#endif  // LAUNCHER_CORE_LAUNCHER_ROLLOUT_NUMBER_H
