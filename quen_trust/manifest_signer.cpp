/*
 * Builds signature lines. manifest_sign digests the content and has manifest_sign_digest check the
 * terms and fill the version 2 fields. sign_fields then adds the key id and digest, signs the
 * statement, formats the line and re-parses it before appending. For launchers of the previous
 * release, a version 1 line signed over the version 2 line plus the content goes in front. The
 * work is done in local Buffers, so a failure leaves the caller's buffer untouched.
 */
#include "quen_trust/manifest_signer.h"

#include <string.h>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_public_key.h"
#include "quen_trust/manifest_signature_line.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const int kDigestBytes = 32;

// Signs fields (all but the key id, the digest and the signature filled)
// for content of digest sha256 and appends their line to line. 1, or 0
// with line unchanged.
int sign_fields(EVP_PKEY* key, const unsigned char* sha256, manifest_signature_fields* fields, Buffer* line) {
  manifest_public_key public_key;
  if (!key || !manifest_ed25519_public_key(key, &public_key)) return 0;
  // The key id is derived from the private key's public half, so the line names the key that
  // signed it.
  memcpy(fields->key_id, public_key.id, sizeof(fields->key_id));
  Buffer hex;
  manifest_append_hex(&hex, sha256, kDigestBytes);
  memcpy(fields->sha256, hex.text, sizeof(fields->sha256));
  Buffer statement;
  manifest_signature_statement(*fields, &statement);
  if (!manifest_ed25519_sign(key, statement.text, static_cast<size_t>(statement.length), fields->signature)) return 0;
  Buffer formatted;
  manifest_signature_line_format(*fields, &formatted);
  // The parser is the one judge of what a line may hold.
  manifest_signature_fields back;
  // The formatted text ends in its line feed, which the parser does not take, hence length - 1.
  if (manifest_signature_line_parse(formatted.text, static_cast<size_t>(formatted.length) - 1, &back) !=
      MANIFEST_SIGNATURE_LINE_OK) {
    return 0;
  }
  line->append(formatted.text);
  return 1;
}

}  // namespace

int manifest_sign_digest(EVP_PKEY* key, const manifest_signing_terms& terms, const unsigned char* sha256,
                         Buffer* line) {
  if (terms.serial < 1 || terms.expires < 0 || terms.signed_at < 0 || !terms.manifest_name ||
      strlen(terms.manifest_name) > kManifestSignedNameMost) {
    return 0;
  }
  manifest_signature_fields fields = {};
  fields.version = 2;
  // Copies the terminating NUL too; the length was checked against kManifestSignedNameMost above.
  memcpy(fields.manifest, terms.manifest_name, strlen(terms.manifest_name) + 1);
  fields.serial = terms.serial;
  fields.signed_at = terms.signed_at;
  fields.expires = terms.expires;
  return sign_fields(key, sha256, &fields, line);
}

int manifest_sign(EVP_PKEY* key, const manifest_signing_terms& terms, manifest_signature_lines which,
                  const char* content, size_t length, Buffer* lines) {
  unsigned char sha256[EVP_MAX_MD_SIZE];
  if (EVP_Digest(content, length, sha256, nullptr, EVP_sha256(), nullptr) != 1) return 0;
  Buffer current;
  if (!manifest_sign_digest(key, terms, sha256, &current)) return 0;
  if (which == manifest_signature_lines::current) {
    lines->append(current.text);
    return 1;
  }
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  // The old launchers digest every byte after the version 1 line: the version 2 line, line feed
  // included, then the content.
  const bool digested = digest && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(digest, current.text, static_cast<size_t>(current.length)) == 1 &&
                        EVP_DigestUpdate(digest, content, length) == 1 &&
                        EVP_DigestFinal_ex(digest, sha256, nullptr) == 1;
  EVP_MD_CTX_free(digest);
  // Zero-initialised, so the version 1 fields carry an empty manifest name and signed_at 0.
  manifest_signature_fields previous = {};
  previous.version = 1;
  previous.serial = terms.serial;
  previous.expires = terms.expires;
  Buffer first;
  if (!digested || !sign_fields(key, sha256, &previous, &first)) return 0;
  lines->append(first.text);
  lines->append(current.text);
  return 1;
}
