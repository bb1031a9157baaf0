// The SHA-256 digest of bytes as a manifest writes it: 64 lower-case
// hexadecimal digits. For tests that list files of their own.

#ifndef TESTS_SUPPORT_SHA256_HEX_H
#define TESTS_SUPPORT_SHA256_HEX_H

#include <string>

namespace quen_test {

// The digest of bytes; empty when OpenSSL could not compute it.
std::string sha256_hex(const std::string& bytes);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_SHA256_HEX_H
