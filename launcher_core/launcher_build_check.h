// The check of a launcher build the launcher downloaded
// (launcher_build_paths.h): its file against the SHA-256 digest of its
// entry in the build's own local manifest, exactly as a client is checked
// before its boot (launcher_boot_check.h: no link followed, a private
// regular file, hashed through the descriptor that would be executed).
// The update run asks it whether a build is downloaded already; the start
// asks it before it hands over.
//
// Thread safety: no shared state; any thread may call.

#ifndef LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H
#define LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H

#include <string>

#include "launcher_core/launcher_boot_check.h"

struct Buffer;

// Checks the build name in the configuration directory config_dir. A build
// whose local manifest is missing, cannot be read or does not name it
// fails as no_digest. When held is not null and the manifest names the
// build, *held gets its entry's hash text and held_size its size.
// Returns the candidate as launcher_check_boot_file does (the caller
// closes an open descriptor).
[[nodiscard]] launcher_boot_candidate launcher_check_build(const char* config_dir, const std::string& name,
                                                           Buffer* held, int* held_size);

#endif  // LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H
