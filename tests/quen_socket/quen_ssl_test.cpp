// The DH groups are inspected through OpenSSL's DH object, which OpenSSL 3
// marks as deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "quen_socket/quen_ssl.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "quen_socket/quen_ssl_dh.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_certificates.h"

namespace {

// Every test starts from the defaults and leaves them behind.
class QuenSslTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: one throw-away authority and a server certificate for localhost
  // are made here and shared by every test; a failed make stops the suite's setup.
  static void SetUpTestSuite() {
    certificates_ = new quen_test::TestCertificates;
    ASSERT_TRUE(certificates_->make("DNS:localhost"));
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  // Resetting after every test keeps a file name, hook or cipher mode set by one test from
  // reaching the next.
  void TearDown() override { reset_settings(); }

  // Passing null clears each setting, and disabling null authentication restores the default
  // cipher list; the extra chain list has no reset here, which is why its test runs in child
  // processes.
  static void reset_settings() {
    quen_ssl_disable_null_auth();
    quen_ssl_set_rsa_key_file(nullptr);
    quen_ssl_set_rsa_cert_file(nullptr);
    quen_ssl_set_rsa_chain_file(nullptr);
    quen_ssl_set_entropy_function(nullptr);
    quen_ssl_set_builtin_trusted_certificates(nullptr, 0);
  }

  static quen_test::TestCertificates* certificates_;
};

quen_test::TestCertificates* QuenSslTest::certificates_ = nullptr;

// 1 when the context's trusted certificates accept the server certificate.
int context_trusts(SSL_CTX* context, const std::string& cert_file) {
  // Returns -1 when the file cannot be opened, otherwise X509_verify_cert's result: 1 when the
  // context's store vouches for the certificate, 0 when it does not.
  FILE* file = fopen(cert_file.c_str(), "r");
  if (file == nullptr) return -1;
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  X509_STORE_CTX* check = X509_STORE_CTX_new();
  // No untrusted intermediates are given, so the certificate passes only if an authority in the
  // context's own store signed it.
  X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context), cert, nullptr);
  int result = X509_verify_cert(check);
  X509_STORE_CTX_free(check);
  X509_free(cert);
  return result;
}

// Keeps the context's order, so comparing two of these vectors also compares cipher preference.
std::vector<std::string> cipher_names(SSL_CTX* context) {
  std::vector<std::string> names;
  STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) names.push_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
  return names;
}

TEST_F(QuenSslTest, StartsWithNothingConfigured) {
  quen_test::LogCapture log;
  ASSERT_EQ(1, quen_ssl_startup());
  ASSERT_NE(nullptr, global_ssl_context);
  EXPECT_STREQ("HIGH:@STRENGTH:!aNULL", global_ssl_cipher_parms);
  EXPECT_EQ(SSL_VERIFY_PEER, SSL_CTX_get_verify_mode(global_ssl_context));
  EXPECT_EQ(nullptr, SSL_CTX_get0_certificate(global_ssl_context));
  // The system's default store knows nothing of the authority made for this suite, so the server
  // certificate must fail to verify.
  EXPECT_EQ(0, context_trusts(global_ssl_context, certificates_->cert_file()));  // not our throw-away CA
  EXPECT_EQ("", log.text());
}

TEST_F(QuenSslTest, CipherModeReachesTheContext) {
  struct Case {
    const char* (*set_mode)();
    const char* list;
  };
  // Each setter returns the list it stored in global_ssl_cipher_parms; the last case puts back the
  // default, as TearDown also does.
  const Case cases[] = {
      {quen_ssl_allow_null_auth, "HIGH:@STRENGTH"},
      {quen_ssl_require_null_auth, "aNULL:HIGH:@STRENGTH"},
      {quen_ssl_disable_null_auth, "HIGH:@STRENGTH:!aNULL"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.list, c.set_mode());
    EXPECT_STREQ(c.list, global_ssl_cipher_parms);
    // Start-up builds a fresh context from the current list, which must hold exactly the ciphers a
    // plain context gets from the same string.
    ASSERT_EQ(1, quen_ssl_startup());
    SSL_CTX* reference = SSL_CTX_new(TLS_method());
    ASSERT_EQ(1, SSL_CTX_set_cipher_list(reference, c.list));
    EXPECT_EQ(cipher_names(reference), cipher_names(global_ssl_context)) << c.list;
    SSL_CTX_free(reference);
  }
}

TEST_F(QuenSslTest, UnknownCipherListFailsStartup) {
  quen_test::LogCapture log;
  // The list is set directly, past the mode setters; start-up returns 0 and the log must begin
  // with OpenSSL's reason, so find returns 0.
  global_ssl_cipher_parms = "NO-SUCH-CIPHER";
  EXPECT_EQ(0, quen_ssl_startup());
  EXPECT_EQ(0, log.text().find("error:")) << log.text();
}

TEST_F(QuenSslTest, LoadsChainCertificateAndKey) {
  // With the authority as chain file the server certificate verifies, and
  // SSL_CTX_check_private_key returning 1 shows the key matches the loaded certificate.
  quen_ssl_set_rsa_chain_file(certificates_->ca_file().c_str());
  quen_ssl_set_rsa_cert_file(certificates_->cert_file().c_str());
  quen_ssl_set_rsa_key_file(certificates_->key_file().c_str());
  ASSERT_EQ(1, quen_ssl_startup());
  EXPECT_EQ(1, context_trusts(global_ssl_context, certificates_->cert_file()));
  EXPECT_NE(nullptr, SSL_CTX_get0_certificate(global_ssl_context));
  EXPECT_EQ(1, SSL_CTX_check_private_key(global_ssl_context));
}

TEST_F(QuenSslTest, FailedLoadNamesTheFile) {
  enum Field { kChain, kCert, kKey };
  struct Case {
    Field field;
    std::string file;
    const char* message;
  };
  const std::string missing = "/nonexistent/quen-test.pem";
  const Case cases[] = {
      {kChain, missing, "unable to load server certificate chain from file"},
      {kCert, missing, "unable to load server certificate from file"},
      {kKey, missing, "unable to load server private key from file"},
      {kKey, certificates_->ca_file(), "unable to load server private key from file"},  // not a key
  };
  for (const Case& c : cases) {
    // Each case starts from a valid certificate and key, then overwrites just one field with the
    // failing file.
    reset_settings();
    quen_ssl_set_rsa_cert_file(certificates_->cert_file().c_str());
    quen_ssl_set_rsa_key_file(certificates_->key_file().c_str());
    if (c.field == kChain) quen_ssl_set_rsa_chain_file(c.file.c_str());
    if (c.field == kCert) quen_ssl_set_rsa_cert_file(c.file.c_str());
    if (c.field == kKey) quen_ssl_set_rsa_key_file(c.file.c_str());
    quen_test::LogCapture log;
    EXPECT_EQ(0, quen_ssl_startup());
    // For the missing certificate this is "Error in init_ssl(), unable to load server certificate
    // from file '/nonexistent/quen-test.pem'.\n".
    std::string expected = std::string("Error in init_ssl(), ") + c.message + " '" + c.file + "'.\n";
    std::string text = log.text();
    ASSERT_EQ(expected, text.substr(0, expected.size())) << text;
    // The six characters right after the expected line must be "error:".
    EXPECT_EQ(0, text.compare(expected.size(), 6, "error:")) << text;  // OpenSSL's reason follows
    // A failing chain or certificate leaves the context without a certificate; a failing key comes
    // after the certificate is already in place.
    EXPECT_EQ(c.field != kKey, SSL_CTX_get0_certificate(global_ssl_context) == nullptr);
  }
}

TEST_F(QuenSslTest, ExtraChainFilesLoadNewestFirstUntilOneFails) {
  // The extra chain list lives for the whole process: each case runs in a
  // child of its own.
  std::string good = certificates_->ca_file();
  std::string bad = "/nonexistent/extra.pem";
  std::string cert = certificates_->cert_file();
  std::string output;
  int status = quen_test::run_in_child(
      [&] {
        quen_test::LogCapture log;
        quen_ssl_set_rsa_extra_chain_file(nullptr);  // ignored
        quen_ssl_set_rsa_extra_chain_file(bad.c_str());
        // The last name set is loaded first, so the good authority is in the store before the bad
        // file stops start-up, and the server certificate is never reached.
        quen_ssl_set_rsa_extra_chain_file(good.c_str());  // loaded first
        quen_ssl_set_rsa_cert_file(cert.c_str());
        CHILD_CHECK(quen_ssl_startup() == 0);
        CHILD_CHECK(context_trusts(global_ssl_context, cert) == 1);
        CHILD_CHECK(SSL_CTX_get0_certificate(global_ssl_context) == nullptr);
        std::string expected =
            "Error in init_ssl(), unable to load server extra certificate chain from file '" + bad + "'.\n";
        CHILD_CHECK(log.text().compare(0, expected.size(), expected) == 0);
        return 0;
      },
      &output);
  EXPECT_EQ(0, status) << output;

  // With the good file alone and no server certificate, start-up succeeds and the extra chain is
  // enough to trust the certificate.
  status = quen_test::run_in_child([&] {
    quen_ssl_set_rsa_extra_chain_file(good.c_str());
    CHILD_CHECK(quen_ssl_startup() == 1);
    CHILD_CHECK(context_trusts(global_ssl_context, cert) == 1);
    return 0;
  });
  EXPECT_EQ(0, status);
}

// The built-in certificates are trusted beside the chain file or the
// system's store; text that holds no certificate, or a damaged one, fails
// start-up with one line that says so.
TEST_F(QuenSslTest, BuiltInCertificatesAreTrustedBesideTheOthers) {
  quen_test::TestCertificates other;
  ASSERT_TRUE(other.make("DNS:localhost"));
  const std::string ours = quen_test::read_file(certificates_->ca_file());
  const std::string theirs = quen_test::read_file(other.ca_file());
  // The second line of the base64 text left out: the DER inside is cut.
  std::string damaged = ours;
  // The first find ends the BEGIN line, the second ends the first base64 line, so second points at
  // the start of the second base64 line, which the erase removes up to and including its newline.
  size_t second = damaged.find('\n', damaged.find('\n') + 1) + 1;
  damaged.erase(second, damaged.find('\n', second) + 1 - second);
  struct Case {
    const char* name;
    std::string pem;
    const char* chain_file;  // null: the system's store
    int started;
    int ours_trusted;
    int theirs_trusted;
  };
  const std::string other_chain = other.ca_file();
  // Columns are the start-up result, then whether our and their server certificates verify; in the
  // last case their authority, read before the damaged one, stays in the store although start-up
  // fails.
  const Case cases[] = {
      {"ours, with the system's store", "comment\n" + ours + "trailer\n", nullptr, 1, 1, 0},
      {"ours, with a chain file", ours, other_chain.c_str(), 1, 1, 1},
      {"both", ours + theirs, nullptr, 1, 1, 1},
      {"no certificate", "no certificate here\n", nullptr, 0, 0, 0},
      {"damaged", damaged, nullptr, 0, 0, 0},
      {"damaged after a good one", theirs + damaged, nullptr, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_ssl_set_rsa_chain_file(c.chain_file);
    // The text goes in as pointer and length, so it need not end in a NUL.
    quen_ssl_set_builtin_trusted_certificates(c.pem.data(), static_cast<int>(c.pem.size()));
    quen_test::LogCapture log;
    EXPECT_EQ(c.started, quen_ssl_startup());
    EXPECT_EQ(c.ours_trusted, context_trusts(global_ssl_context, certificates_->cert_file()));
    EXPECT_EQ(c.theirs_trusted, context_trusts(global_ssl_context, other.cert_file()));
    if (c.started) {
      EXPECT_EQ("", log.text());
    } else {
      const std::string expected = "Error in init_ssl(), unable to load the built-in trusted certificates.\n";
      EXPECT_EQ(expected, log.text().substr(0, expected.size())) << log.text();
    }
  }
}

// A 600-character name must come back as its first 511 characters, and null must leave the stored
// name empty.
TEST_F(QuenSslTest, FileNamesAreCutAt511Characters) {
  std::string long_name(600, 'k');
  struct Case {
    void (*set)(const char*);
    const char* field;
  };
  const Case cases[] = {
      {quen_ssl_set_rsa_key_file, quen_ssl_rsa_key_filename},
      {quen_ssl_set_rsa_cert_file, quen_ssl_rsa_cert_filename},
      {quen_ssl_set_rsa_chain_file, quen_ssl_rsa_chain_filename},
  };
  for (const Case& c : cases) {
    c.set(long_name.c_str());
    // field is the setting's own character array, so the comparison is of its contents.
    EXPECT_EQ(long_name.substr(0, 511), c.field);
    c.set(nullptr);
    EXPECT_STREQ("", c.field);
  }
}

// The hook takes no argument, so the count lives in a global.
int entropy_calls = 0;
void count_entropy_call() { ++entropy_calls; }

TEST_F(QuenSslTest, EntropyHookRunsOncePerStartup) {
  entropy_calls = 0;
  quen_ssl_set_entropy_function(count_entropy_call);
  ASSERT_EQ(1, quen_ssl_startup());
  EXPECT_EQ(1, entropy_calls);
  // With the hook cleared the second start-up must not call it, so the count stays at 1.
  quen_ssl_set_entropy_function(nullptr);
  ASSERT_EQ(1, quen_ssl_startup());
  EXPECT_EQ(1, entropy_calls);
}

TEST_F(QuenSslTest, DhCallbackAnswersTheSevenSizes) {
  struct Case {
    int bits;
    bool group;
    const char* warnings;
  };
  const Case cases[] = {
      {512, true,
       "Warning in get_tmp_dh_callback(), requested short key length  512, export 0.\n"},
      {768, true, "Warning in get_tmp_dh_callback(), requested short key length  768, export 1.\n"},
      {1024, true, ""},
      {1536, true, ""},
      {2048, true, ""},
      {3072, true, ""},
      {4096, true, ""},
      {1000, false,
       "Warning in get_tmp_dh_callback(), requested short key length 1000, export 0.\n"
       "Warning in get_tmp_dh_callback(), unsupported key length 1000, export 0.\n"},
      {8192, false, "Warning in get_tmp_dh_callback(), unsupported key length 8192, export 0.\n"},
  };
  for (const Case& c : cases) {
    quen_test::LogCapture log;
    // Only 768 is asked for with the export flag set, which is why its warning alone reads "export
    // 1"; sizes below 1024 warn as short, and sizes outside the seven get null after an
    // unsupported warning.
    DH* group = get_tmp_dh_callback(nullptr, c.bits == 768 ? 1 : 0, c.bits);
    EXPECT_EQ(c.warnings, log.text()) << c.bits;
    if (!c.group) {
      EXPECT_EQ(nullptr, group) << c.bits;
      continue;
    }
    ASSERT_NE(nullptr, group) << c.bits;
    EXPECT_EQ(c.bits, DH_bits(group));
    EXPECT_TRUE(BN_is_word(DH_get0_g(group), 2));
    // Asking again, with export 0, must hand back the very same object.
    EXPECT_EQ(group, get_tmp_dh_callback(nullptr, 0, c.bits));  // cached
    int problems = 0;
    // This covers 512, 768 and 1024; DH_check must return 1 and find no problems in the prime or
    // generator.
    if (c.bits <= 1024) {  // a full safe-prime check of the big ones takes long
      ASSERT_EQ(1, DH_check(group, &problems));
      EXPECT_EQ(0, problems) << c.bits;
    }
  }
}

// A start-up that defers the context builds nothing; the first connections
// to ask for it, from two threads at once, get the one context, built once
// with the settings made at start-up.
TEST_F(QuenSslTest, ADeferredContextIsBuiltOnceAtItsFirstUse) {
  std::string ca = certificates_->ca_file();
  std::string cert = certificates_->cert_file();
  int status = quen_test::run_in_child([&] {
    // The child inherits the context the parent built, so it is freed and cleared to show the
    // deferred start-up builds nothing by itself.
    SSL_CTX_free(global_ssl_context);  // one an earlier test built
    global_ssl_context = nullptr;
    quen_ssl_set_rsa_chain_file(ca.c_str());
    quen_ssl_start_at_first_use();
    SSL_CTX* seen[2] = {nullptr, nullptr};
    // Both threads ask at once; each must get a non-null context, the same one, and it must be
    // global_ssl_context.
    std::thread first([&] { seen[0] = quen_ssl_connection_context(); });
    std::thread second([&] { seen[1] = quen_ssl_connection_context(); });
    first.join();
    second.join();
    CHILD_CHECK(seen[0] != nullptr && seen[0] == seen[1] && seen[0] == global_ssl_context);
    CHILD_CHECK(quen_ssl_connection_context() == seen[0]);
    // The chain file set before start-up was deferred must be in the context built at first use.
    CHILD_CHECK(context_trusts(seen[0], cert) == 1);
    return 0;
  });
  EXPECT_EQ(0, status);
}

}  // namespace
