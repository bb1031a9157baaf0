// Signing what the publishing tool publishes.
//
// A signed manifest's text begins with its signature lines
// (quen_trust/manifest_signature_line.h), which name a publication serial
// that only grows: each publication into an output directory takes a
// serial above any issued there before, so that a launcher that has seen
// the newer manifest refuses the older one. The lines travel inside the one
// compressed manifest file, so publishing it stays one rename.
//
// The highest serial issued is also kept in the tool's own file of the
// output directory, the target's serial_file_name (tools/publish_target.h:
// the clients and the launchers each have their own), written before the manifest
// and never lowered, so that it survives an unsigned publication, a
// restored backup of the manifest or a lost manifest: the serial already
// issued is the higher of the two. For the tool's single thread.

#ifndef TOOLS_PUBLISH_SIGNING_H
#define TOOLS_PUBLISH_SIGNING_H

#include <openssl/evp.h>
#include <stdint.h>

#include <string>

#include "tools/publish_target.h"

// Reads the highest serial issued in directory into *serial: the higher of
// the published manifest's and the tool's record, 0 when neither exists
// or holds one. Returns 1; 0 after reporting when either cannot be read,
// the manifest's signature line is malformed or the record damaged.
int publish_previous_serial(const std::string& directory, const publish_target& target, int64_t* serial);

// Reads the serial of the manifest published in directory alone into
// *serial (0: none, or unsigned). Returns 1; 0 after reporting, as above.
int publish_manifest_serial(const std::string& directory, const publish_target& target, int64_t* serial);

// Records serial as the highest issued in directory. Returns 1; 0 after
// reporting, with the old record as it was.
int publish_record_serial(const std::string& directory, const publish_target& target, int64_t serial);

// Puts the signature lines of text, the manifest of target, signed with
// key for serial and valid from now for valid_days days, in front of text.
// Returns 1; 0 after reporting, with text unchanged.
int publish_sign_text(EVP_PKEY* key, const publish_target& target, int64_t serial, int64_t valid_days,
                      std::string* text);

#endif  // TOOLS_PUBLISH_SIGNING_H
