/*
 * Exercises SortedVoidHeap, which holds untyped pointers and gives them back through get() in the
 * order of the compare function passed to its constructor or to reset(), smallest first. The three
 * helpers order C strings, reversed C strings and ints. drain() concatenates the strings get()
 * returns until get() returns null, and that null is how each test sees an empty heap. The cases
 * cover order, duplicates across growth, the capacity step and the empty, null and reset paths.
 */
#include "quen_core/sortedheap.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

int by_strcmp(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int by_reverse_strcmp(const void* a, const void* b) { return by_strcmp(b, a); }

int by_int(const void* a, const void* b) {
  int x = *static_cast<const int*>(a);
  int y = *static_cast<const int*>(b);
  // Returns -1, 0 or 1 by comparing, not by x - y, which could overflow for ints far apart.
  return x < y ? -1 : x > y;
}

std::string drain(SortedVoidHeap* heap) {
  std::string out;
  while (const void* p = heap->get()) out += static_cast<const char*>(p);
  return out;
}

TEST(SortedVoidHeapTest, HandsBackInCompareOrder) {
  struct Case {
    SortedVoidHeap::compare_function compare;
    const char* expected;
  } cases[] = {{by_strcmp, "abc"}, {by_reverse_strcmp, "cba"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    SortedVoidHeap heap(c.compare);
    heap.store("b");
    heap.store("c");
    heap.store("a");
    EXPECT_EQ(c.expected, drain(&heap));
    EXPECT_EQ(0, heap.top);
  }
}

TEST(SortedVoidHeapTest, SortsManyWithDuplicatesAcrossGrowth) {
  std::mt19937 random(7);
  std::vector<int> numbers(1000);
  for (int& n : numbers) n = static_cast<int>(random() % 100);
  SortedVoidHeap heap(by_int);
  // The heap keeps pointers into numbers, so the vector must not be resized before the heap is
  // drained; 1000 stores take it well past its starting capacity of 254.
  for (const int& n : numbers) heap.store(&n);
  EXPECT_EQ(1000, heap.top);
  std::vector<int> out;
  while (const void* p = heap.get()) out.push_back(*static_cast<const int*>(p));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, out);
}

TEST(SortedVoidHeapTest, GrowsWhenTheCapacityIsReached) {
  SortedVoidHeap heap(by_int);
  EXPECT_EQ(254, heap.capacity);
  int values[254];
  for (int i = 0; i < 253; ++i) {
    values[i] = 253 - i;
    heap.store(&values[i]);
  }
  EXPECT_EQ(254, heap.capacity);
  values[253] = 0;
  heap.store(&values[253]);
  EXPECT_EQ(510, heap.capacity);
  EXPECT_EQ(254, heap.top);
  // The values went in from 253 down to 0, so by_int gives them back from 0 up to 253.
  for (int i = 0; i < 254; ++i) ASSERT_EQ(i, *static_cast<const int*>(heap.get()));
}

TEST(SortedVoidHeapTest, EmptyAndNullAndReset) {
  SortedVoidHeap heap(by_strcmp);
  EXPECT_EQ(nullptr, heap.get());
  EXPECT_EQ(0, heap.top);
  heap.store(nullptr);
  EXPECT_EQ(0, heap.top);
  heap.store("x");
  heap.store("y");
  heap.reset(by_reverse_strcmp);
  EXPECT_EQ(0, heap.top);
  EXPECT_EQ(nullptr, heap.get());
  heap.store("a");
  heap.store("b");
  EXPECT_EQ("ba", drain(&heap));
}

}  // namespace
