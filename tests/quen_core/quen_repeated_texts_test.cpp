#include "quen_core/quen_repeated_texts.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The owner of the texts: a list, the reference of a text its index.
struct Texts {
  std::vector<std::string> held;
  std::set<uint32_t> repeats;
  long long comparisons = 0;

  static int equal(void* owner, uint32_t a, uint32_t b) {
    Texts* self = static_cast<Texts*>(owner);
    ++self->comparisons;
    return self->held.at(a) == self->held.at(b);
  }
  static void found(void* owner, uint32_t ref) {
    EXPECT_TRUE(static_cast<Texts*>(owner)->repeats.insert(ref).second) << "reported twice: " << ref;
  }

  void add(quen_repeated_texts& finder, const std::string& text) {
    ASSERT_EQ(1, finder.add(text.data(), text.size(), static_cast<uint32_t>(held.size())));
    held.push_back(text);
  }
};

TEST(RepeatedTextsTest, EveryTextAfterTheFirstOfItsKindIsFound) {
  Texts texts;
  quen_repeated_texts finder(&Texts::equal, &texts);
  for (const char* t : {"client", "other", "client", "Client", "", "client", "", "other2"}) texts.add(finder, t);
  texts.add(finder, std::string("a\0b", 3));
  texts.add(finder, std::string("a\0c", 3));
  EXPECT_EQ(3, finder.find(&Texts::found));
  EXPECT_EQ((std::set<uint32_t>{2, 5, 6}), texts.repeats);
  // Forgotten after find.
  texts.repeats.clear();
  EXPECT_EQ(0, finder.find(&Texts::found));
}

// Many texts, most distinct and a flood of one repeated: the first of each
// kind stays, and texts are compared only when their hashes agree.
TEST(RepeatedTextsTest, ComparesOnlyTextsWithEqualHashes) {
  Texts texts;
  quen_repeated_texts finder(&Texts::equal, &texts);
  const int distinct = 50000;
  for (int i = 0; i < distinct; ++i) {
    texts.add(finder, "tessel_client_" + std::to_string(i));
    if (i % 10 == 0) texts.add(finder, "flood");
  }
  std::set<uint32_t> expected;
  bool first_flood = true;
  for (uint32_t ref = 0; ref < texts.held.size(); ++ref) {
    if (texts.held[ref] != "flood") continue;
    if (!first_flood) expected.insert(ref);
    first_flood = false;
  }
  EXPECT_EQ(static_cast<long long>(expected.size()), finder.find(&Texts::found));
  EXPECT_EQ(expected, texts.repeats);
  EXPECT_LT(texts.comparisons, static_cast<long long>(expected.size()) + 10) << "a comparison per text";
}

}  // namespace
