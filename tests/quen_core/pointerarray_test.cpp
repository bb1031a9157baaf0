/*
 * Tests that VoidPointerArray keeps pushed pointers in order as it moves from its 64 inline slots
 * to heap storage whose capacity doubles. It also checks that null is stored like any other
 * pointer, and that the typed PointerArray returns null for any index outside the stored elements.
 */
#include "quen_core/pointerarray.h"

#include <gtest/gtest.h>

namespace {

// Targets for the pushed pointers; 300 entries cover the largest case.
int values[300];

TEST(VoidPointerArrayTest, KeepsOrderAcrossGrowth) {
  struct Case {
    int pushes;
    bool inline_storage;
    int capacity;
  } cases[] = {
      {0, true, 64}, {64, true, 64}, {65, false, 128}, {128, false, 128}, {129, false, 256},
      {300, false, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushes);
    VoidPointerArray a;
    for (int i = 0; i < c.pushes; ++i) a.push(&values[i]);
    EXPECT_EQ(c.pushes, a.count);
    EXPECT_EQ(c.capacity, a.capacity);
    EXPECT_EQ(c.inline_storage, a.data == a.inline_slots);
    for (int i = 0; i < c.pushes; ++i) ASSERT_EQ(&values[i], a.data[i]) << i;
  }
}

TEST(VoidPointerArrayTest, StoresNullLikeAnyPointer) {
  VoidPointerArray a;
  a.push(nullptr);
  a.push(&values[1]);
  ASSERT_EQ(2, a.count);
  EXPECT_EQ(nullptr, a.data[0]);
  EXPECT_EQ(&values[1], a.data[1]);
}

TEST(PointerArrayTest, TypedAccessIsNullOutsideTheElements) {
  PointerArray<int> a;
  for (int i = 0; i < 70; ++i) a.push(&values[i]);
  EXPECT_EQ(70, a.get_count());
  EXPECT_EQ(&values[0], a.get(0));
  EXPECT_EQ(&values[69], a.get(69));
  EXPECT_EQ(nullptr, a.get(70));
  EXPECT_EQ(nullptr, a.get(1000));
  EXPECT_EQ(nullptr, a.get(-1));
}

}  // namespace
