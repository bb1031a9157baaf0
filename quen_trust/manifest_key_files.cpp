#include "quen_trust/manifest_key_files.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <unistd.h>

#include "quen_core/quen_fd_write.h"

namespace {

// Writes length bytes to a new file at path with mode; removes the file
// when the bytes cannot all be written. 1 on success.
int create_file(const char* path, mode_t mode, const char* bytes, size_t length) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return 0;
  int ok = quen_write_all(fd, bytes, length) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    int error = errno;
    unlink(path);
    errno = error;
  }
  return ok;
}

// Refuses every passphrase question: the tools read unencrypted keys and
// must never wait for a terminal.
int no_passphrase(char*, int, int, void*) { return -1; }

}  // namespace

int manifest_private_key_file_create(const char* path, EVP_PKEY* key) {
  BIO* memory = BIO_new(BIO_s_secmem());
  char* pem = nullptr;
  long length = 0;
  int ok = memory != nullptr && PEM_write_bio_PrivateKey(memory, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
           (length = BIO_get_mem_data(memory, &pem)) > 0;
  if (!ok) errno = EINVAL;
  ok = ok && create_file(path, 0600, pem, static_cast<size_t>(length));
  BIO_free(memory);
  return ok;
}

int manifest_public_key_file_create(const char* path, const manifest_public_key& key) {
  Buffer line;
  manifest_public_key_format(key, &line);
  line.append_char('\n');
  return create_file(path, 0644, line.text, static_cast<size_t>(line.length));
}

EVP_PKEY* manifest_private_key_file_read(const char* path) {
  BIO* file = BIO_new_file(path, "r");
  if (file == nullptr) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(file, nullptr, no_passphrase, nullptr);
  BIO_free(file);
  if (key != nullptr && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return key;
}
