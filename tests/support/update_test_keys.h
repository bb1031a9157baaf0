// The test-only update signing keys of tests/support/update_keys: "first"
// and "second", each as a PEM private key (.pem) and a public key line
// (.pub). The test launcher tessel_launcher_signed trusts both; no real
// build may.
//
// Header only; any thread, as long as nobody changes the environment.

#ifndef TESTS_SUPPORT_UPDATE_TEST_KEYS_H
#define TESTS_SUPPORT_UPDATE_TEST_KEYS_H

#include <string>

#include "tests/support/tree_paths.h"

namespace quen_test {

// The path of file ("first.pem", "second.pub", ...) of the test keys.
inline std::string update_test_key(const std::string& file) {
  return source_path("tests/support/update_keys/" + file);
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_UPDATE_TEST_KEYS_H
