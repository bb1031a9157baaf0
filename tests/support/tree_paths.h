// Paths into the source and build trees for test programs.
//
// ctest gives each test QUEN_SOURCE_DIR and QUEN_BINARY_DIR; without them
// (a test program run by hand from its directory) both stand for ".".
// Thread safety: any thread, as long as nobody changes the environment.

#ifndef TESTS_SUPPORT_TREE_PATHS_H
#define TESTS_SUPPORT_TREE_PATHS_H

#include <string>

namespace quen_test {

// $QUEN_SOURCE_DIR/relative.
std::string source_path(const std::string& relative);

// $QUEN_BINARY_DIR/relative: a program or file made by the build.
std::string built_path(const std::string& relative);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TREE_PATHS_H
