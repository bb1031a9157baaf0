// Growable arrays of untyped pointers.
//
// VoidPointerArray keeps its first 64 pointers inside the object and moves
// to a heap block, doubled in size each time, when more are pushed. Users
// read count and data directly. PointerArray<T> adds typed access. Neither
// owns the objects pointed to.
//
// Thread safety: none; an array belongs to one thread at a time.

#ifndef QUEN_CORE_POINTERARRAY_H
#define QUEN_CORE_POINTERARRAY_H

class VoidPointerArray {
 public:
  static const int kInlineSlots = 64;

  VoidPointerArray() : data(inline_slots), capacity(kInlineSlots), count(0) {}
  // Frees a heap block, never the objects pointed to.
  ~VoidPointerArray();
  VoidPointerArray(const VoidPointerArray&) = delete;
  VoidPointerArray& operator=(const VoidPointerArray&) = delete;

  // Appends p (null included), doubling the storage when it is full. When
  // the larger block cannot be allocated, the failure is reported (category
  // 1) and p is not stored.
  void push(const void* p);

  const void* inline_slots[kInlineSlots];
  const void** data;  // inline_slots or a heap block of capacity slots
  int capacity;
  int count;
};

template <class T>
class PointerArray {
 public:
  void push(const T* p) { array.push(p); }
  int get_count() const { return array.count; }
  // Element i, or null when i is negative or not below the count.
  const T* get(int i) const {
    return i >= 0 && i < array.count ? static_cast<const T*>(array.data[i]) : nullptr;
  }

  VoidPointerArray array;
};

#endif  // QUEN_CORE_POINTERARRAY_H
