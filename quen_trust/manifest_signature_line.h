// The signature line of a signed manifest, and the statement it signs.
//
// A signed manifest's text begins with one comment line, so every reader
// of the manifest format skips it:
//
//   #tessel-signature v1 key=<id> serial=<N> expires=<T> sha256=<hex> sig=<base64>
//
// key is the 16-digit id of the signing key (see manifest_public_key.h);
// serial the publication serial, 1 to 2^63-1, which only grows from one
// publication to the next; expires the Unix time in seconds (0 to 2^63-1)
// from which the manifest is stale; sha256 the 64 lower-case hexadecimal
// digits of the SHA-256 digest of the content, every byte of the manifest
// text after this line's line feed; sig the canonical base64 of the 64-byte
// Ed25519 signature of the statement:
//
//   "tessel manifest v1\nkey <id>\nserial <N>\nexpires <T>\nsha256 <hex>\n"
//
// The line has one spelling: the fields in this order, single spaces,
// decimal numbers without sign or leading zeros, nothing else on the line,
// at most kManifestSignatureLineMost characters. Anything else that begins
// with "#tessel-signature" is malformed.
//
// Thread safety: no state; any thread may call with its own objects.

#ifndef QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H
#define QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H

#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_string.h"

// The longest signature line, line feed not counted.
const size_t kManifestSignatureLineMost = 512;

struct manifest_signature_fields {
  static constexpr int kSignatureBytes = 64;

  char key_id[17];  // 16 lower-case hexadecimal digits
  int64_t serial;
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

// Appends the signature line of fields, with its line feed, to out.
// REQUIRES: fields holds values the parser accepts.
void manifest_signature_line_format(const manifest_signature_fields& fields, Buffer* out);

// Appends the statement the signature of fields signs (every field but the
// signature) to out.
void manifest_signature_statement(const manifest_signature_fields& fields, Buffer* out);

#endif  // QUEN_TRUST_MANIFEST_SIGNATURE_LINE_H
