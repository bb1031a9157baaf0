// Free-list object pools fed by bulk allocation.
//
// A quen_memory_pool<T> hands out objects of type T carved from chunks of
// about bulk_size bytes. A free object's first word links to the next free
// object; chunks are never given back to the system. Pools are meant to be
// static objects, initialised with their settings before any code runs.
//
// Thread safety: a pool belongs to one thread at a time (callers lock if they
// share one); the process-wide statistics are plain counters.

#ifndef QUEN_CORE_QUEN_MEMORY_POOL_H
#define QUEN_CORE_QUEN_MEMORY_POOL_H

#include <string.h>

#include <new>

// Bytes and chunks obtained by quen_bulk_allocate so far.
extern int quen_bulk_alloc_bytes_alloced;
extern int quen_bulk_alloc_chunks_alloced;

// Allocates one chunk of objects of object_size bytes (rounded up to a
// multiple of 8, at least 8), as many as fit in bulk_size bytes but at least
// one, and links them into a free list in memory order, the last linking to
// null. Returns the first object; the chunk is never freed (it stays
// reachable through a process-wide list, so it does not count as leaked). The
// allocation is reported with category 256. When memory runs out it falls
// back to a single object, and when even that fails it reports the failure
// and ends the process with exit status 1: the result is never null.
void* quen_bulk_allocate(int object_size, const char* type_name, int bulk_size);

// Copies the two statistics through the pointers that are not null.
void quen_bulk_allocate_get_chunk_statistics(int* bytes, int* chunks);

class quen_memory_pool_base {
 public:
  constexpr quen_memory_pool_base(const char* type_name, int bulk_size, int object_size)
      : head(nullptr), type_name(type_name), bulk_size(bulk_size), object_size(object_size) {}
  // Forgets the free list; the chunks stay allocated.
  ~quen_memory_pool_base() {
    head = nullptr;
    type_name = nullptr;
  }
  quen_memory_pool_base(const quen_memory_pool_base&) = delete;
  quen_memory_pool_base& operator=(const quen_memory_pool_base&) = delete;

  // Sets head to a new chunk from quen_bulk_allocate with this pool's
  // settings. Any objects still on the free list are forgotten.
  void bulk_allocate();

  void* head;  // first free object, or null
  const char* type_name;
  int bulk_size;
  int object_size;
};

template <class T>
class quen_memory_pool : public quen_memory_pool_base {
  static_assert(alignof(T) <= 8, "pool objects are 8-byte aligned");

 public:
  constexpr quen_memory_pool(const char* type_name, int bulk_size)
      : quen_memory_pool_base(type_name, bulk_size, sizeof(T)) {}

  // A value-initialised object (all fields zero for a plain struct), taken
  // from the free list, which is refilled first when it is empty. Never null.
  T* take() {
    if (!head) bulk_allocate();
    void* object = head;
    memcpy(&head, object, sizeof head);
    return new (object) T();
  }

  // Returns an object obtained from take() to the front of the free list.
  void give_back(T* object) {
    object->~T();
    memcpy(static_cast<void*>(object), &head, sizeof head);
    head = object;
  }
};

#endif  // QUEN_CORE_QUEN_MEMORY_POOL_H
