// Which files may be published.
//
// A published file is named by one manifest line and becomes a file of
// that name in the launcher's executables directory (or, for a launcher
// build, in a folder of that name), so its name must be one the launcher
// takes (update_file_name.h: the same rule decides on both sides), must
// read back unchanged from the line and stay a plain file name there, and
// its size must fit the manifest's int field. Pure functions; any thread.

#ifndef TOOLS_PUBLISH_RULES_H
#define TOOLS_PUBLISH_RULES_H

#include "tools/publish_target.h"

// Null when the file called name, of size bytes, may be published into
// the manifest of target. Otherwise a short reason, a static text: first
// the launcher's own (target's name_refusal), then for a name that holds
// "/", "..", a blank, or begins with "#", or for a size beyond the int
// range.
const char* publish_refusal(const char* name, long long size, const publish_target& target);

#endif  // TOOLS_PUBLISH_RULES_H
