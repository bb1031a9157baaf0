// The launcher build's version text and the name it is published under.
//
// The text is fixed when the build is made (CMake LAUNCHER_VERSION: letters,
// digits and ._+-): it goes into the configuration file and is the third
// argument of every client the launcher boots. It is defined by
// launcher_version.cpp, which each launcher program compiles with its own
// QUEN_LAUNCHER_VERSION (the object library launcher_version_<tag>, see
// launcher_add_version in launcher_core/CMakeLists.txt), so that the
// libraries are the same for every version and a test can build launchers
// of several versions at once.
//
// A launcher build is published as launcher_published_name_prefix followed
// by its version text ("tessel_launcher_1.097"): that is the name a
// launcher compares with the launcher manifest's entries to tell whether a
// newer build is published (names of newer builds sort after older ones).
//
// Constants; any thread may read them.

#ifndef LAUNCHER_CORE_LAUNCHER_VERSION_H
#define LAUNCHER_CORE_LAUNCHER_VERSION_H

#include <string>

extern const char launcher_version_text[];

const char launcher_published_name_prefix[] = "tessel_launcher_";

// launcher_published_name_prefix + launcher_version_text.
std::string launcher_own_name();

#endif  // LAUNCHER_CORE_LAUNCHER_VERSION_H
