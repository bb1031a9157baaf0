// Signing what the publishing tool publishes.
//
// A signed manifest's text begins with its signature line
// (quen_trust/manifest_signature_line.h), which names a publication
// serial that only grows: each publication into an output directory takes
// a serial above the one of the manifest already there, so that a launcher
// that has seen the newer manifest refuses the older one. The line travels
// inside the one compressed manifest file, so publishing it stays one
// rename. For the tool's single thread.

#ifndef TOOLS_PUBLISH_SIGNING_H
#define TOOLS_PUBLISH_SIGNING_H

#include <openssl/evp.h>
#include <stdint.h>

#include <string>

// Reads the serial of the manifest already published in directory into
// *serial: 0 when there is none or it is not signed. Returns 1; 0 after
// reporting when it cannot be read or its signature line is malformed.
int publish_previous_serial(const std::string& directory, int64_t* serial);

// Puts the signature line of text, signed with key for serial and valid
// from now for valid_days days, in front of text. Returns 1; 0 after
// reporting, with text unchanged.
int publish_sign_text(EVP_PKEY* key, int64_t serial, int64_t valid_days, std::string* text);

#endif  // TOOLS_PUBLISH_SIGNING_H
