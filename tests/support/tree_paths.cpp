#include "tests/support/tree_paths.h"

#include <stdlib.h>

namespace quen_test {
namespace {

std::string below(const char* variable, const std::string& relative) {
  const char* dir = getenv(variable);
  return std::string(dir ? dir : ".") + "/" + relative;
}

}  // namespace

std::string source_path(const std::string& relative) { return below("QUEN_SOURCE_DIR", relative); }

std::string built_path(const std::string& relative) { return below("QUEN_BINARY_DIR", relative); }

}  // namespace quen_test
