/*
 * Keeps a 1-based binary heap in a malloc'd slot array: store places a pointer at slot top and
 * sifts it up, and get moves the last pointer into slot 1 and sifts it down. No child ever
 * compares below its parent.
 */
#include "quen_core/sortedheap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_notify.h"

namespace {

const int kInitialCapacity = 254;

const void** allocate_slots(int capacity) {
  // Slot 0 is unused, and store grows the array before top reaches capacity.
  return static_cast<const void**>(malloc(sizeof(const void*) * (capacity + 2)));
}

}  // namespace

SortedVoidHeap::SortedVoidHeap(compare_function compare)
    : items(allocate_slots(kInitialCapacity)), capacity(kInitialCapacity), top(0),
      compare(compare) {
  // Without storage the first store allocates it.
  if (!items) capacity = 0;
}

SortedVoidHeap::~SortedVoidHeap() { free(items); }

void SortedVoidHeap::reset(compare_function new_compare) {
  top = 0;
  compare = new_compare;
}

void SortedVoidHeap::store(const void* p) {
  if (!p) return;
  int i = top + 1;
  // Example: capacity 254 with top 253 gives i 254, so the array grows to 510 slots of capacity;
  // with no storage, capacity 0 grows to 2.
  if (i >= capacity) {
    int grown = capacity * 2 + 2;
    const void** slots = allocate_slots(grown);
    if (!slots) {
      char message[128];
      snprintf(message, sizeof message,
               "Error in SortedVoidHeap::store(), unable to grow to %d slots.", grown + 2);
      library_code_notify(message, 1, 0);
      return;
    }
    if (items) memcpy(slots + 1, items + 1, sizeof(const void*) * (i - 1));
    free(items);
    items = slots;
    capacity = grown;
  }
  top = i;
  items[i] = p;
  while (i > 1) {
    int parent = i / 2;
    if (compare(items[i], items[parent]) >= 0) break;
    const void* swap = items[i];
    items[i] = items[parent];
    items[parent] = swap;
    i = parent;
  }
}

const void* SortedVoidHeap::get() {
  if (top < 1) return nullptr;
  const void* result = items[1];
  items[1] = items[top];
  --top;
  int i = 1;
  // c is the smaller child of i; a child equal to its parent stops the sift.
  for (int c = 2; c <= top; c = 2 * i) {
    if (c + 1 <= top && compare(items[c], items[c + 1]) > 0) ++c;
    if (compare(items[c], items[i]) >= 0) break;
    const void* swap = items[i];
    items[i] = items[c];
    items[c] = swap;
    i = c;
  }
  return result;
}
