// Checks on texts a program wrote (its log, its output) for gtest
// assertions. Pure functions; any thread.

#ifndef TESTS_SUPPORT_TEXT_ORDER_H
#define TESTS_SUPPORT_TEXT_ORDER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quen_test {

// Whether piece occurs in text.
bool contains(const std::string& text, const std::string& piece);

// Success when the pieces occur in text in this order, without overlap;
// otherwise a failure naming the first piece missing and showing text.
testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& pieces);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TEXT_ORDER_H
