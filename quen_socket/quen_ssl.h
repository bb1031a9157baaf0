// The process-wide TLS context of the socket library.
//
// quen_ssl_startup builds the one OpenSSL context from which every TLS
// connection of quen_tcp_socket is made. It verifies the certificates that
// servers present, against the configured chain files or, when none is set,
// the system's default trust store, and in either case against the
// program's built-in trusted certificates, if any (for example the
// authority of an operator's private update server, compiled into the
// launcher). The cipher-list policy chooses how
// anonymous (null-authentication) suites are treated; certificate, private
// key and chain files are optional and mostly serve TLS servers.
//
// Thread safety: the setters and quen_ssl_startup belong to start-up on the
// main thread, before other threads exist, or, once start-up has deferred
// it (quen_ssl_start_at_first_use), quen_ssl_startup runs once inside
// quen_ssl_connection_context. Afterwards the context is only read, from
// any thread.

#ifndef QUEN_SOCKET_QUEN_SSL_H
#define QUEN_SOCKET_QUEN_SSL_H

#include <openssl/ssl.h>

struct extra_desc;

// The context; null until quen_ssl_startup has made one.
extern SSL_CTX* global_ssl_context;

// The OpenSSL cipher list of the context and of every new connection.
extern const char* global_ssl_cipher_parms;

// File names (PEM) taken by the next quen_ssl_startup; empty for none.
extern char quen_ssl_rsa_key_filename[512];    // the server's private key
extern char quen_ssl_rsa_cert_filename[512];   // the server's certificate
extern char quen_ssl_rsa_chain_filename[512];  // trusted (CA) certificates

// Further trusted-certificate files, the name of each in s_text, the last
// one added first; the records are never freed.
extern extra_desc* quen_ssl_rsa_extra_cert_filnames;

// Built-in trusted certificates (PEM text of one or more certificates) and
// the length of that text; null and 0 for none. Not owned.
extern const char* quen_ssl_builtin_trusted_pem;
extern int quen_ssl_builtin_trusted_pem_length;

// Run once by quen_ssl_startup to feed the random generator; null for none.
extern void (*quen_ssl_extra_entropy_function)();

// Builds the context from the settings: protocol versions negotiated
// upwards (SSL 2 never), the cipher list, peer verification, the entropy
// hook, the temporary-DH callback, then the chain file and the extra chain
// files, the built-in trusted certificates, the certificate and the private
// key. Returns 1, or 0 after logging which step failed and OpenSSL's oldest
// error (category 1). A context made by an earlier call is released
// (connections keep their own reference).
int quen_ssl_startup();

// Leaves the building of the context to the first TLS connection: from
// then on quen_ssl_connection_context runs quen_ssl_startup once, on the
// thread of that connection, so a program's start-up need not wait for the
// system's trusted certificates to load. Call at start-up, after the
// setters, before other threads exist.
void quen_ssl_start_at_first_use();

// The context a new connection is made from: global_ssl_context, built
// first (once, whichever thread asks first; the others wait for it) when
// quen_ssl_start_at_first_use was called. Null when there is none (a
// failed build is logged by quen_ssl_startup). Any thread.
SSL_CTX* quen_ssl_connection_context();

// Cipher-list policies, for the next start-up and every later connection;
// each returns the new list. Anonymous suites excluded (the default):
// "HIGH:@STRENGTH:!aNULL"; allowed: "HIGH:@STRENGTH"; preferred:
// "aNULL:HIGH:@STRENGTH".
const char* quen_ssl_disable_null_auth();
const char* quen_ssl_allow_null_auth();
const char* quen_ssl_require_null_auth();

// Copy name into the matching file-name field, cut at 511 characters; null
// empties the field.
void quen_ssl_set_rsa_key_file(const char* name);
void quen_ssl_set_rsa_cert_file(const char* name);
void quen_ssl_set_rsa_chain_file(const char* name);

// Adds a copy of name to the front of the extra chain files, which start-up
// loads after the chain file (the last one added first). Null is ignored.
void quen_ssl_set_rsa_extra_chain_file(const char* name);

// Stores the built-in trusted certificates for the next start-up: pem
// holds length bytes of PEM text, every certificate in it is trusted (text
// outside the certificate blocks is ignored); start-up fails when it holds
// none or a damaged one. The text is not copied: it must stay unchanged
// while the program runs (a constant compiled into it). Null or a length
// below 1 clears them.
void quen_ssl_set_builtin_trusted_certificates(const char* pem, int length);

// Stores the entropy hook; null clears it.
void quen_ssl_set_entropy_function(void (*function)());

// Takes the oldest error off the calling thread's OpenSSL error queue and
// renders it into text (NUL-terminated, cut to size - 1 characters; size
// must be at least 1). Returns text.
const char* quen_ssl_take_error_text(char* text, int size);

#endif  // QUEN_SOCKET_QUEN_SSL_H
