// Which files may be published.
//
// A published file is named by one manifest line and becomes a file of
// that name in the launcher's executables directory, so its name must read
// back unchanged from the line and stay a plain file name there, and its
// size must fit the manifest's int field. Pure functions; any thread.

#ifndef TOOLS_PUBLISH_RULES_H
#define TOOLS_PUBLISH_RULES_H

// Longest name accepted, in bytes: what every file system takes for one
// name.
const int kPublishMostNameBytes = 255;

// Null when the file called name, of size bytes, may be published.
// Otherwise a short reason, a static text, for a name that is empty or
// longer than kPublishMostNameBytes; holds "/", "..", a blank or a control
// character; begins with "#" (the line would read back as a comment); is
// the manifest's own name or one of the names the launcher keeps for
// itself in its executables directory (update_protocol.h); or for a size beyond the int range.
const char* publish_refusal(const char* name, long long size);

#endif  // TOOLS_PUBLISH_RULES_H
