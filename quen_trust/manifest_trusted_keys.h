// The list of public keys a launcher trusts, as the build gives it.
//
// The text holds keys in their one-line form (manifest_public_key.h),
// separated by semicolons, blanks, tabs or line ends, in any number; an
// empty text (or one of separators only) is the empty list.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef QUEN_TRUST_MANIFEST_TRUSTED_KEYS_H
#define QUEN_TRUST_MANIFEST_TRUSTED_KEYS_H

#include "quen_trust/manifest_public_key.h"

// The most keys a build may retire (built_in_keys.h): every key it ever
// gave up, since a record holding a serial of a key a launcher does not
// know stops it (update_serial_key.h).
const int kManifestRetiredKeysMost = 32;

// Parses text into keys[0..most-1]. Returns the number of keys, 0 to most;
// -1 when a key is malformed, a key appears twice, or there are more than
// most (keys then holds anything). REQUIRES: text not null, most >= 0.
int manifest_trusted_keys_parse(const char* text, manifest_public_key* keys, int most);

#endif  // QUEN_TRUST_MANIFEST_TRUSTED_KEYS_H
