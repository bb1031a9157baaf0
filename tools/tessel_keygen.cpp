// tessel_keygen: makes the key pair that signs the published manifests.
//
//   tessel_keygen PRIVATE PUBLIC
//
// Writes a new Ed25519 private key to PRIVATE (PEM, mode 0600) and its
// public key line ("ed25519:<base64>") to PUBLIC, both as new files: an
// existing file is never overwritten. Prints the public key line and its
// key id on the standard output; the private key is never printed.
// Exit codes: 0 done, 1 bad usage, 2 an input or output error (messages on
// the standard error).

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_key_files.h"
#include "quen_trust/manifest_public_key.h"

namespace {

const char kUsage[] =
    "usage: tessel_keygen PRIVATE PUBLIC\n"
    "Makes an Ed25519 key pair for signing manifests: the private key in PRIVATE\n"
    "(PEM, mode 0600) and the public key line in PUBLIC. Neither file may exist.\n";

// File names that look like options, or are empty, are usage errors.
bool is_file_name(const char* text) { return text[0] != '\0' && text[0] != '-'; }

int cannot_write(const char* path) {
  fprintf(stderr, "tessel_keygen: cannot create '%s': %s\n", path, strerror(errno));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || !is_file_name(argv[1]) || !is_file_name(argv[2]) || strcmp(argv[1], argv[2]) == 0) {
    fputs(kUsage, stderr);
    return 1;
  }
  EVP_PKEY* key = manifest_ed25519_generate();
  manifest_public_key public_key;
  if (key == nullptr || !manifest_ed25519_public_key(key, &public_key)) {
    fputs("tessel_keygen: cannot make an Ed25519 key\n", stderr);
    EVP_PKEY_free(key);
    return 2;
  }
  int status = 0;
  if (!manifest_private_key_file_create(argv[1], key)) {
    status = cannot_write(argv[1]);
  } else if (!manifest_public_key_file_create(argv[2], public_key)) {
    status = cannot_write(argv[2]);
    unlink(argv[1]);
  }
  EVP_PKEY_free(key);
  if (status != 0) return status;
  Buffer line;
  manifest_public_key_format(public_key, &line);
  printf("public key: %s\nkey id: %s\n", line.text, public_key.id);
  return 0;
}
