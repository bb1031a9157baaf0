// Temporary Diffie-Hellman parameters for TLS servers.
//
// OpenSSL asks a server context for DH parameters through a callback when a
// DHE cipher suite is negotiated. The callback hands out one of seven fixed
// groups (512 to 4096 bits, safe primes with generator 2), each built on
// first request and kept for the life of the process.
//
// Thread safety: the first build of each group is race-free (function-local
// statics), so handshakes may run on several threads. Installing the
// callback belongs to start-up on the main thread.

#ifndef QUEN_SOCKET_QUEN_SSL_DH_H
#define QUEN_SOCKET_QUEN_SSL_DH_H

#include <openssl/ssl.h>

// The groups: big-endian primes of exactly 512, 768, 1024, 1536, 2048, 3072
// and 4096 bits, and their generator 2.
extern const unsigned char dh0512_p[64], dh0512_g[1];
extern const unsigned char dh0768_p[96], dh0768_g[1];
extern const unsigned char dh1024_p[128], dh1024_g[1];
extern const unsigned char dh1536_p[192], dh1536_g[1];
extern const unsigned char dh2048_p[256], dh2048_g[1];
extern const unsigned char dh3072_p[384], dh3072_g[1];
extern const unsigned char dh4096_p[512], dh4096_g[1];

// The group of the named size, built on the first call and then cached; null
// when it could not be built (then for good). The caller must not free it.
DH* ssl_get_dh0512();
DH* ssl_get_dh0768();
DH* ssl_get_dh1024();
DH* ssl_get_dh1536();
DH* ssl_get_dh2048();
DH* ssl_get_dh3072();
DH* ssl_get_dh4096();

// The temporary-DH callback: the cached group of key_length bits, or null
// for a size without a group. Logs a warning for a length below 1024
// (category 128) and for an unsupported length (category 64). ssl is not
// used.
DH* get_tmp_dh_callback(SSL* ssl, int is_export, int key_length);

// Makes context ask get_tmp_dh_callback for temporary DH parameters.
void quen_ssl_install_tmp_dh_callback(SSL_CTX* context);

#endif  // QUEN_SOCKET_QUEN_SSL_DH_H
