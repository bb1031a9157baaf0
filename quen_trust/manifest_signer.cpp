#include "quen_trust/manifest_signer.h"

#include <string.h>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_public_key.h"
#include "quen_trust/manifest_signature_line.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const int kDigestBytes = 32;

}  // namespace

int manifest_sign_digest(EVP_PKEY* key, int64_t serial, int64_t expires, const unsigned char* sha256, Buffer* line) {
  manifest_public_key public_key;
  if (serial < 1 || expires < 0 || !manifest_ed25519_public_key(key, &public_key)) return 0;
  manifest_signature_fields fields;
  memcpy(fields.key_id, public_key.id, sizeof(fields.key_id));
  fields.serial = serial;
  fields.expires = expires;
  Buffer hex;
  manifest_append_hex(&hex, sha256, kDigestBytes);
  memcpy(fields.sha256, hex.text, sizeof(fields.sha256));
  Buffer statement;
  manifest_signature_statement(fields, &statement);
  if (!manifest_ed25519_sign(key, statement.text, static_cast<size_t>(statement.length), fields.signature)) return 0;
  manifest_signature_line_format(fields, line);
  return 1;
}

int manifest_sign(EVP_PKEY* key, int64_t serial, int64_t expires, const char* content, size_t length, Buffer* line) {
  unsigned char sha256[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(content, length, sha256, &digest_length, EVP_sha256(), nullptr) != 1) return 0;
  return manifest_sign_digest(key, serial, expires, sha256, line);
}
