/*
 * Defines the version text, and the published name built from it.
 */
#include "launcher_core/launcher_version.h"

const char launcher_version_text[] = QUEN_LAUNCHER_VERSION;

std::string launcher_own_name() { return std::string(launcher_published_name_prefix) + launcher_version_text; }
