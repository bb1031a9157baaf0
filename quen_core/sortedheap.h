// A binary heap of untyped pointers ordered by a compare function.
//
// SortedVoidHeap hands stored pointers back from get() in ascending order of
// its compare function (equal ones in no defined order); storing a pointer
// into a heap of n costs O(log n). The heap never owns the objects. The
// storage is 1-based (slot 0 unused) and always has capacity + 2 slots.
//
// Thread safety: none; a heap belongs to one thread at a time.

#ifndef QUEN_CORE_SORTEDHEAP_H
#define QUEN_CORE_SORTEDHEAP_H

class SortedVoidHeap {
 public:
  // Negative when a is to come out before b.
  typedef int (*compare_function)(const void* a, const void* b);

  // An empty heap with 256 slots (capacity 254).
  explicit SortedVoidHeap(compare_function compare);
  ~SortedVoidHeap();
  SortedVoidHeap(const SortedVoidHeap&) = delete;
  SortedVoidHeap& operator=(const SortedVoidHeap&) = delete;

  // Empties the heap and replaces the compare function; the storage stays.
  void reset(compare_function compare);

  // Inserts p; a null p is ignored. Reaching the capacity grows it to
  // 2 x capacity + 2. When that memory cannot be had the failure is
  // reported (category 1) and p is not stored.
  void store(const void* p);

  // Removes and returns the first pointer in compare order, or null when
  // the heap is empty.
  const void* get();

  const void** items;
  int capacity;
  int top;  // number of stored pointers, and the slot of the last one
  compare_function compare;
};

#endif  // QUEN_CORE_SORTEDHEAP_H
