/*
 * Substring checks that return gtest assertion results, so a failure message carries the whole
 * text.
 */
#include "tests/support/text_order.h"

namespace quen_test {

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      return testing::AssertionFailure() << "missing (in this order): '" << piece << "'\nin:\n" << text;
    }
    // Searching resumes past the match, so pieces cannot overlap. For example, "abab" matches
    // {"ab", "ab"}, but "aba" then "ba" fails.
    at = found + piece.size();
  }
  return testing::AssertionSuccess();
}

}  // namespace quen_test
