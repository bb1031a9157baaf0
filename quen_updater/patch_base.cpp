#include "quen_updater/patch_base.h"

#include <openssl/evp.h>
#include <string.h>
#include <unistd.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_private_file.h"

namespace {

// The patch for new_name that starts from the bytes of digest (64 lower-case
// hexadecimal digits), or null.
const update_patch_line* patch_from(const std::vector<update_patch_line>& patches, const char* new_name,
                                    const char* digest) {
  for (const update_patch_line& patch : patches) {
    if (strcmp(patch.new_name, new_name) == 0 && strcmp(patch.old_sha256, digest) == 0) return &patch;
  }
  return nullptr;
}

// 1 when patches advertise anything for new_name.
int any_patch_for(const std::vector<update_patch_line>& patches, const char* new_name) {
  for (const update_patch_line& patch : patches) {
    if (strcmp(patch.new_name, new_name) == 0) return 1;
  }
  return 0;
}

// The SHA-256 digest of the bytes of fd, read from its first byte with
// pread, in hexadecimal into hex (65 characters), and their count in
// *size: 1, or 0 on a failure.
int hash_file(int fd, char* hex, long long* size) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  int hashed = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  char block[64 * 1024];
  off_t offset = 0;
  ssize_t got = 0;
  while (hashed && (got = pread(fd, block, sizeof block, offset)) > 0) {
    hashed = EVP_DigestUpdate(context, block, static_cast<size_t>(got)) == 1;
    offset += got;
  }
  unsigned char value[32];
  unsigned int length = 0;
  hashed = hashed && got == 0 && EVP_DigestFinal_ex(context, value, &length) == 1 && length == sizeof value;
  EVP_MD_CTX_free(context);
  if (hashed) quen_hex_encode(value, sizeof value, hex);
  *size = static_cast<long long>(offset);
  return hashed;
}

// Tries the installed file of entry: 1 with *base filled when its bytes
// start a patch for new_name.
int try_file(const mzu_file_manifest_entry& entry, const char* directory,
             const std::vector<update_patch_line>& patches, const char* new_name, patch_base* base) {
  Buffer path;
  entry.append_local_path(directory, &path);
  char digest[65];
  long long size = 0;
  const int fd = patch_base_open(path.text, digest, &size);
  if (fd < 0) return 0;
  const update_patch_line* patch = patch_from(patches, new_name, digest);
  if (!patch) {
    close(fd);
    return 0;
  }
  base->fd = fd;
  base->size = size;
  base->patch = patch;
  base->name.clear();
  base->name.append(entry.name);
  return 1;
}

}  // namespace

int patch_base_open(const char* path, char* sha256_hex, long long* size) {
  int fd = -1;
  if (quen_open_private_file(path, &fd) != quen_private_file_check::ok) return -1;
  if (hash_file(fd, sha256_hex, size)) return fd;
  close(fd);
  return -1;
}

int patch_base_find(const mzu_file_manifest& installed, const char* directory,
                    const std::vector<update_patch_line>& patches, const char* new_name, patch_base* base) {
  if (!any_patch_for(patches, new_name)) return 0;
  // First the files the manifest says a patch starts from, then the rest.
  for (const bool claimed : {true, false}) {
    for (const mzu_file_manifest_entry* entry = installed.entries; entry; entry = entry->next) {
      const bool claims = entry->hash && patch_from(patches, new_name, entry->hash) != nullptr;
      if (claims == claimed && try_file(*entry, directory, patches, new_name, base)) return 1;
    }
  }
  return 0;
}
