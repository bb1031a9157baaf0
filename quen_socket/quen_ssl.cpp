/*
 * Builds and holds the process-wide OpenSSL TLS context. The setters only record settings in
 * globals; quen_ssl_startup reads them in a fixed order, protocol floor, cipher list, verification
 * mode, trust store, entropy hook and DH callback, then load_files adds chain files, extra chain
 * files, built-in certificates, certificate and key, stopping at the first failure through
 * startup_failed, which logs and yields 0. quen_ssl_connection_context either returns the context
 * built at start-up or, after quen_ssl_start_at_first_use, builds it once under a once_flag.
 */
#include "quen_socket/quen_ssl.h"

#include <stdio.h>

#include <mutex>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_extra_desc.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_ssl_dh.h"

SSL_CTX* global_ssl_context = nullptr;
// Starts as the default policy, the same list quen_ssl_disable_null_auth sets.
const char* global_ssl_cipher_parms = "HIGH:@STRENGTH:!aNULL";
char quen_ssl_rsa_key_filename[512] = "";
char quen_ssl_rsa_cert_filename[512] = "";
char quen_ssl_rsa_chain_filename[512] = "";
extra_desc* quen_ssl_rsa_extra_cert_filnames = nullptr;
const char* quen_ssl_builtin_trusted_pem = nullptr;
int quen_ssl_builtin_trusted_pem_length = 0;
void (*quen_ssl_extra_entropy_function)() = nullptr;

namespace {


const int kErrorCategory = 1;

// snprintf cuts the name at 511 characters and ends it with NUL; null becomes an empty name, which
// start-up reads as no file.
void copy_file_name(char (&field)[512], const char* name) {
  snprintf(field, sizeof(field), "%s", name != nullptr ? name : "");
}

// Logs the failed load of file (when format is not null) and OpenSSL's
// oldest error, then gives start-up's failure result.
int startup_failed(const char* format, const char* file) {
  if (format != nullptr) {
    char message[700];
    // format must hold exactly one %s, which file fills.
    snprintf(message, sizeof(message), format, file);
    library_code_notify(message, kErrorCategory, 0);
  }
  char error[256];
  // A second message with OpenSSL's oldest queued error, taken off the queue.
  library_code_notify(quen_ssl_take_error_text(error, sizeof(error)), kErrorCategory, 0);
  return 0;
}

// Adds every certificate of the built-in PEM text to the trusted store of
// context: 1, or start-up's failure when there is none or one is damaged.
int load_builtin_certificates(SSL_CTX* context) {
  // Reads the text in place, which is why the pointer given to the setter must stay valid.
  BIO* text = BIO_new_mem_buf(quen_ssl_builtin_trusted_pem, quen_ssl_builtin_trusted_pem_length);
  if (text == nullptr) return startup_failed(nullptr, nullptr);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  bool failed = false;
  // added counts certificates read so far: a text with two certificates reads two, then the third
  // read meets the no-start-line error with added 2 and the loop ends without failure.
  for (int added = 0; !failed; ++added) {
    X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr);
    if (certificate == nullptr) {
      // After the last certificate the reader finds no start line; the
      // same at once, or any other error, is a failure.
      unsigned long error = ERR_peek_last_error();
      failed = added == 0 || ERR_GET_LIB(error) != ERR_LIB_PEM || ERR_GET_REASON(error) != PEM_R_NO_START_LINE;
      // The expected end-of-text error is cleared so it does not show up in later error reports.
      if (!failed) ERR_clear_error();
      break;
    }
    // The store takes its own reference, so ours is released right after.
    failed = X509_STORE_add_cert(store, certificate) != 1;
    X509_free(certificate);
  }
  BIO_free(text);
  return failed ? startup_failed("Error in init_ssl(), unable to load the %s.", "built-in trusted certificates") : 1;
}

// Loads the configured files into context: 1, or start-up's failure.
int load_files(SSL_CTX* context) {
  // Each loader runs only when its setting is present, and the first failure ends loading with the
  // rest left undone.
  if (quen_ssl_rsa_chain_filename[0] != '\0' &&
      SSL_CTX_load_verify_locations(context, quen_ssl_rsa_chain_filename, nullptr) != 1) {
    return startup_failed("Error in init_ssl(), unable to load server certificate chain from file '%s'.",
                          quen_ssl_rsa_chain_filename);
  }
  for (const extra_desc* extra = quen_ssl_rsa_extra_cert_filnames; extra != nullptr; extra = extra->next) {
    if (SSL_CTX_load_verify_locations(context, extra->s_text, nullptr) != 1) {
      return startup_failed(
          "Error in init_ssl(), unable to load server extra certificate chain from file '%s'.", extra->s_text);
    }
  }
  // Built-in certificates are added to whatever the chain files or the default paths already trust
  // rather than replacing it.
  if (quen_ssl_builtin_trusted_pem != nullptr && !load_builtin_certificates(context)) return 0;
  if (quen_ssl_rsa_cert_filename[0] != '\0' &&
      SSL_CTX_use_certificate_file(context, quen_ssl_rsa_cert_filename, SSL_FILETYPE_PEM) != 1) {
    return startup_failed("Error in init_ssl(), unable to load server certificate from file '%s'.",
                          quen_ssl_rsa_cert_filename);
  }
  if (quen_ssl_rsa_key_filename[0] != '\0' &&
      SSL_CTX_use_PrivateKey_file(context, quen_ssl_rsa_key_filename, SSL_FILETYPE_PEM) != 1) {
    return startup_failed("Error in init_ssl(), unable to load server private key from file '%s'.",
                          quen_ssl_rsa_key_filename);
  }
  return 1;
}

}  // namespace

int quen_ssl_startup() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // SSL_CTX_free does nothing with null on the first call; on later calls it drops this code's
  // reference to the earlier context.
  SSL_CTX_free(global_ssl_context);
  global_ssl_context = SSL_CTX_new(TLS_method());
  // Only this failure leaves global_ssl_context null; a later failing step returns 0 with the new
  // context still in place.
  if (global_ssl_context == nullptr) return startup_failed(nullptr, nullptr);
  SSL_CTX_set_options(global_ssl_context, SSL_OP_NO_SSLv2);
  // TLS 1.0 and 1.1 are broken; a server that offers nothing newer is refused.
  if (SSL_CTX_set_min_proto_version(global_ssl_context, TLS1_2_VERSION) != 1) return startup_failed(nullptr, nullptr);
  if (SSL_CTX_set_cipher_list(global_ssl_context, global_ssl_cipher_parms) != 1) {
    return startup_failed(nullptr, nullptr);
  }
  // With no verify callback, the handshake fails whenever the peer's certificate chain does not
  // verify.
  SSL_CTX_set_verify(global_ssl_context, SSL_VERIFY_PEER, nullptr);
  // The system's trust store is used only when no chain file is set; extra chain files and
  // built-in certificates are added either way.
  if (quen_ssl_rsa_chain_filename[0] == '\0') SSL_CTX_set_default_verify_paths(global_ssl_context);
  if (quen_ssl_extra_entropy_function != nullptr) quen_ssl_extra_entropy_function();
  quen_ssl_install_tmp_dh_callback(global_ssl_context);
  return load_files(global_ssl_context);
}

// Each policy assigns a string literal, so the pointer stays valid for the whole run, and returns
// the value of the assignment.
const char* quen_ssl_disable_null_auth() { return global_ssl_cipher_parms = "HIGH:@STRENGTH:!aNULL"; }

const char* quen_ssl_allow_null_auth() { return global_ssl_cipher_parms = "HIGH:@STRENGTH"; }

const char* quen_ssl_require_null_auth() { return global_ssl_cipher_parms = "aNULL:HIGH:@STRENGTH"; }

void quen_ssl_set_rsa_key_file(const char* name) { copy_file_name(quen_ssl_rsa_key_filename, name); }

void quen_ssl_set_rsa_cert_file(const char* name) { copy_file_name(quen_ssl_rsa_cert_filename, name); }

void quen_ssl_set_rsa_chain_file(const char* name) { copy_file_name(quen_ssl_rsa_chain_filename, name); }

// Pushes onto the front, so files added as a then b are loaded b first, then a.
void quen_ssl_set_rsa_extra_chain_file(const char* name) {
  if (name == nullptr) return;
  extra_desc* record = get_extra_struct();
  record->s_text = quen_string_dup(name);
  record->next = quen_ssl_rsa_extra_cert_filnames;
  quen_ssl_rsa_extra_cert_filnames = record;
}

void quen_ssl_set_builtin_trusted_certificates(const char* pem, int length) {
  // A length below 1 clears the pointer too, so the loader never builds a BIO from an empty text.
  bool none = pem == nullptr || length < 1;
  quen_ssl_builtin_trusted_pem = none ? nullptr : pem;
  quen_ssl_builtin_trusted_pem_length = none ? 0 : length;
}

void quen_ssl_set_entropy_function(void (*function)()) { quen_ssl_extra_entropy_function = function; }

const char* quen_ssl_take_error_text(char* text, int size) {
  // ERR_get_error removes the error it returns, so each call reports the next queued one.
  ERR_error_string_n(ERR_get_error(), text, static_cast<size_t>(size));
  return text;
}

namespace {

// A plain flag: written at start-up before other threads exist, then only read.
bool start_at_first_use = false;
std::once_flag first_use_start;

}  // namespace

void quen_ssl_start_at_first_use() { start_at_first_use = true; }

SSL_CTX* quen_ssl_connection_context() {
  // call_once runs quen_ssl_startup once even when several threads ask together; its result is
  // discarded, so a failed build is not retried and callers get whatever global_ssl_context then
  // holds.
  if (start_at_first_use) std::call_once(first_use_start, [] { quen_ssl_startup(); });
  return global_ssl_context;
}
