// Where a launcher keeps the launcher builds it downloaded, in its
// configuration directory:
//   launchers/                      (private: mode 0700)
//   launchers/NAME/                 one folder per build (private)
//   launchers/NAME/NAME             the build, named as published
//   launchers/NAME/update_manifest.lst   the build's entry (size, SHA-256),
//                                   as the installer writes a local manifest
//   launchers/NAME/launcher_trial.txt    its trial record
//                                   (launcher_trial_record.h)
// The update run writes the first four, the start-up reads them and the
// launchers that run keep the trial record (launcher_handover.h).
//
// Thread safety: pure functions; any thread.

#ifndef LAUNCHER_CORE_LAUNCHER_BUILD_PATHS_H
#define LAUNCHER_CORE_LAUNCHER_BUILD_PATHS_H

#include <string>

// config_dir + "/launchers".
std::string launcher_builds_folder(const char* config_dir);

// The folder of the build name: config_dir + "/launchers/" + name.
std::string launcher_build_folder(const char* config_dir, const std::string& name);

// The file called file in the folder of the build name.
std::string launcher_build_file(const char* config_dir, const std::string& name, const char* file);

#endif  // LAUNCHER_CORE_LAUNCHER_BUILD_PATHS_H
