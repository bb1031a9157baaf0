// What one publication publishes: the client executables, or the launcher
// builds that launchers update themselves from.
//
// Both are published the same way into the same output directory, each
// into a manifest of its own (quen_manifest/update_protocol.h) with a
// serial of its own, kept in a record of its own, so that clients and
// launchers are published on their own schedules and a launcher
// publication never re-signs the clients' manifest. The signature line
// names the manifest it signs, so neither can stand in for the other; the
// version 1 line that launchers of the previous release read names none,
// so only the clients' manifest, the one they ask for, carries it.
// Constants; any thread.

#ifndef TOOLS_PUBLISH_TARGET_H
#define TOOLS_PUBLISH_TARGET_H

#include "quen_trust/manifest_signer.h"

struct publish_target {
  const char* manifest_name;     // in the output directory
  const char* serial_file_name;  // the tool's record of the highest serial issued
  const char* files;             // what the published files are, for messages
  manifest_signature_lines signature_lines;  // the signature lines the manifest gets
  const char* (*name_refusal)(const char* name);  // the launcher's rule for the names of its entries
};

// The client executables: what the tool has always published.
extern const publish_target kPublishClients;

// The launcher builds (--launchers).
extern const publish_target kPublishLaunchers;

// The one of the two that target is not.
const publish_target& publish_other_target(const publish_target& target);

#endif  // TOOLS_PUBLISH_TARGET_H
