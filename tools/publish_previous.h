// A manifest already published in the output directory, read before it
// is replaced: the versions that launchers may have installed from it.
// Each function reads the manifest named manifest_name (one of
// update_protocol.h). For the tool's single thread.

#ifndef TOOLS_PUBLISH_PREVIOUS_H
#define TOOLS_PUBLISH_PREVIOUS_H

#include <string>
#include <vector>

#include "quen_manifest/update_release_plan.h"
#include "tools/publish_manifest.h"

// The inflated text of the manifest published in directory into *text
// (empty when there is none). Returns 1; 0 after reporting when it cannot
// be read or inflated, or inflates to more than 64 MiB.
int publish_previous_text(const std::string& directory, const char* manifest_name, std::string* text);

// Fills *entries with the entries of the manifest published in directory,
// in its order (comment lines and lines that are no entry are skipped);
// none when there is no manifest. Returns 1; 0 after reporting when it
// cannot be read or inflated, or inflates to more than 64 MiB.
int publish_previous_entries(const std::string& directory, const char* manifest_name,
                             std::vector<publish_manifest_entry>* entries);

// Appends to *names the file names of the patches the manifest published
// in directory advertises (quen_manifest/update_patch_line.h); none when
// there is no manifest. Returns 1; 0 after reporting, as above.
int publish_previous_patch_names(const std::string& directory, const char* manifest_name,
                                 std::vector<std::string>* names);

// Fills *plan with what the release lines of the manifest published in
// directory say (quen_manifest/update_release_line.h; a malformed one is
// left out); nothing when there is no manifest. Returns 1; 0 after
// reporting, as above.
int publish_previous_releases(const std::string& directory, const char* manifest_name, update_release_plan* plan);

#endif  // TOOLS_PUBLISH_PREVIOUS_H
