// OpenSSL 3 marks the DH object and the temporary-DH callback as deprecated.
// Its replacements pick a group by themselves and cannot keep our per-size
// table, so this file alone uses the older interface knowingly.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "quen_socket/quen_ssl_dh.h"

#include <stddef.h>
#include <stdio.h>

#include <openssl/bn.h>
#include <openssl/dh.h>

#include "quen_client_core/quen_client_debug_log.h"

namespace {

// A new DH object with prime p and generator g, or null (nothing leaked)
// when either conversion fails.
DH* build_group(const unsigned char* p, int p_length, const unsigned char* g, int g_length) {
  DH* group = DH_new();
  if (group == nullptr) return nullptr;
  BIGNUM* prime = BN_bin2bn(p, p_length, nullptr);
  BIGNUM* generator = BN_bin2bn(g, g_length, nullptr);
  if (prime == nullptr || generator == nullptr || !DH_set0_pqg(group, prime, nullptr, generator)) {
    BN_free(prime);
    BN_free(generator);
    DH_free(group);
    return nullptr;
  }
  return group;
}

template <const unsigned char* prime, size_t prime_length, const unsigned char* generator>
DH* cached_group() {
  static DH* group = build_group(prime, static_cast<int>(prime_length), generator, 1);
  return group;
}

struct group_size {
  int bits;
  DH* (*get)();
};

const group_size kGroups[] = {
    {512, ssl_get_dh0512},   {768, ssl_get_dh0768},   {1024, ssl_get_dh1024}, {1536, ssl_get_dh1536},
    {2048, ssl_get_dh2048}, {3072, ssl_get_dh3072}, {4096, ssl_get_dh4096},
};

void warn(const char* format, int key_length, int is_export, int category) {
  char message[128];
  snprintf(message, sizeof(message), format, key_length, is_export);
  library_code_notify(message, category, 0);
}

}  // namespace

DH* ssl_get_dh0512() { return cached_group<dh0512_p, sizeof(dh0512_p), dh0512_g>(); }
DH* ssl_get_dh0768() { return cached_group<dh0768_p, sizeof(dh0768_p), dh0768_g>(); }
DH* ssl_get_dh1024() { return cached_group<dh1024_p, sizeof(dh1024_p), dh1024_g>(); }
DH* ssl_get_dh1536() { return cached_group<dh1536_p, sizeof(dh1536_p), dh1536_g>(); }
DH* ssl_get_dh2048() { return cached_group<dh2048_p, sizeof(dh2048_p), dh2048_g>(); }
DH* ssl_get_dh3072() { return cached_group<dh3072_p, sizeof(dh3072_p), dh3072_g>(); }
DH* ssl_get_dh4096() { return cached_group<dh4096_p, sizeof(dh4096_p), dh4096_g>(); }

DH* get_tmp_dh_callback(SSL* /*ssl*/, int is_export, int key_length) {
  if (key_length < 1024) {
    warn("Warning in get_tmp_dh_callback(), requested short key length %4d, export %d.", key_length, is_export,
         128);
  }
  for (const group_size& size : kGroups) {
    if (size.bits == key_length) return size.get();
  }
  warn("Warning in get_tmp_dh_callback(), unsupported key length %4d, export %d.", key_length, is_export, 64);
  return nullptr;
}

void quen_ssl_install_tmp_dh_callback(SSL_CTX* context) {
  SSL_CTX_set_tmp_dh_callback(context, get_tmp_dh_callback);
}
