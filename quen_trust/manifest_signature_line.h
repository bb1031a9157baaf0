// The signature line of a signed manifest, and the statement it signs.
//
// A signed manifest's text begins with comment lines, so every reader of
// the manifest format skips them. The current line is version 2:
//
//   #tessel-signature v2 key=<id> manifest=<name> serial=<N> signed=<T> expires=<T> sha256=<hex> sig=<base64>
//
// key is the 16-digit id of the signing key (see manifest_public_key.h);
// manifest the manifest's file name below the update server's root path
// (1 to kManifestSignedNameMost characters of letters, digits, '.', '_',
// '-' and '/', not beginning with '/'), so that a manifest signed for one
// channel cannot stand in for another signed by the same key; serial the
// publication serial, 1 to 2^63-1, which only grows from one publication
// to the next; signed the Unix time in seconds of signing and expires the
// one from which the manifest is stale (0 to 2^63-1 each); sha256 the 64
// lower-case hexadecimal digits of the SHA-256 digest of the content, every
// byte of the manifest text after this line's line feed; sig the canonical
// base64 of the 64-byte Ed25519 signature of the statement:
//
//   "tessel manifest v2\nkey <id>\nmanifest <name>\nserial <N>\nsigned <T>\n"
//   "expires <T>\nsha256 <hex>\n"
//
// Version 1, which launchers of the previous release read, lacks manifest
// and signed:
//
//   #tessel-signature v1 key=<id> serial=<N> expires=<T> sha256=<hex> sig=<base64>
//   "tessel manifest v1\nkey <id>\nserial <N>\nexpires <T>\nsha256 <hex>\n"
//
// The publishing tool writes a version 1 line first (its digest covers the
// version 2 line and the content) and the version 2 line second, so those
// launchers keep updating while the current ones check version 2.
//
// The line has one spelling: the fields in this order, single spaces,
// decimal numbers without sign or leading zeros, nothing else on the line,
// at most kManifestSignatureLineMost characters. Anything else that begins
// with "#tessel-signature" is malformed, other versions included.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H
#define QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H

#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_string.h"

// The longest signature line, line feed not counted.
const size_t kManifestSignatureLineMost = 512;

// The longest manifest name a version 2 line carries.
const size_t kManifestSignedNameMost = 128;

struct manifest_signature_fields {
  static constexpr int kSignatureBytes = 64;

  int version;      // 1 or 2
  char key_id[17];  // 16 lower-case hexadecimal digits
  char manifest[kManifestSignedNameMost + 1];  // version 2; empty for 1
  int64_t serial;
  int64_t signed_at;  // version 2; 0 for 1
  int64_t expires;
  char sha256[65];  // 64 lower-case hexadecimal digits
  unsigned char signature[kSignatureBytes];
};

enum manifest_signature_line_result {
  MANIFEST_SIGNATURE_LINE_OK,         // a valid signature line; fields filled
  MANIFEST_SIGNATURE_LINE_ABSENT,     // the line does not begin with "#tessel-signature"
  MANIFEST_SIGNATURE_LINE_MALFORMED,  // it does, but is not a valid signature line
};

// Parses the length bytes of line (without its line feed; they may hold
// any bytes, NUL included). *fields is filled only for a result of
// MANIFEST_SIGNATURE_LINE_OK; otherwise its contents are unspecified.
manifest_signature_line_result manifest_signature_line_parse(const char* line, size_t length,
                                                             manifest_signature_fields* fields);

// Appends the signature line of fields, in its version, with its line feed,
// to out. REQUIRES: fields holds values the parser accepts.
void manifest_signature_line_format(const manifest_signature_fields& fields, Buffer* out);

// Appends the statement the signature of fields signs (every field of its
// version but the signature) to out.
void manifest_signature_statement(const manifest_signature_fields& fields, Buffer* out);

#endif  // QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H
