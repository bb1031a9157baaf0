// A manifest entry made by a test, as the updater's callers hand them in.
//
// Header only, for the tests of quen_updater; use from one thread.

#ifndef TESTS_SUPPORT_GIVEN_ENTRY_H
#define TESTS_SUPPORT_GIVEN_ENTRY_H

#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest_entry.h"

namespace quen_test {

struct Given {
  mzu_file_manifest_entry entry;
  // Copies of name and hash (null stays null), and size.
  Given(const char* name, const char* hash, int size) {
    entry.name = quen_string_dup(name);
    entry.hash = quen_string_dup(hash);
    entry.size = size;
  }
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_GIVEN_ENTRY_H
