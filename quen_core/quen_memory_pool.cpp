/*
 * Carves memory from malloc into free lists for the object pools. quen_bulk_allocate rounds the
 * object size up to a multiple of 8 and fits as many objects as bulk_size allows. It chains the
 * objects through their first words and returns the first one. Each chunk is pushed through its
 * header onto a process-wide list, and two counters tally the bytes and chunks obtained.
 * quen_memory_pool_base::bulk_allocate points head at a new chunk when take() finds the free list
 * empty.
 */
#include "quen_core/quen_memory_pool.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "quen_core/quen_notify.h"

int quen_bulk_alloc_bytes_alloced = 0;
int quen_bulk_alloc_chunks_alloced = 0;

namespace {

const int kCategoryAlloc = 256;
const int kCategoryFailure = 1;

// Every chunk starts with a header that links to the chunk allocated before
// it, so that all chunks stay reachable from here for the life of the
// process (a leak checker sees them as kept, not lost).
struct ChunkHeader {
  ChunkHeader* previous;
  void* pad;  // keeps the objects 16-byte aligned like malloc's result
};
std::atomic<ChunkHeader*> newest_chunk{nullptr};

char* allocate_chunk(int bytes) {
  ChunkHeader* header = static_cast<ChunkHeader*>(malloc(sizeof(ChunkHeader) + bytes));
  if (!header) return nullptr;
  // The exchange pushes the chunk atomically: the new header becomes newest_chunk and links to the
  // one it replaced.
  header->previous = newest_chunk.exchange(header);
  return reinterpret_cast<char*>(header + 1);
}

void report_malloc_failure(int objects, int size, const char* type_name, const char* outcome) {
  char message[1024];
  snprintf(message, sizeof message,
           "Error in quen_bulk_allocate(), malloc failed for %6d objects of size %6d (%9d "
           "bytes), type '%s'.  %s",
           objects, size, objects * size, type_name, outcome);
  library_code_notify(message, kCategoryFailure, 0);
}

}  // namespace

void* quen_bulk_allocate(int object_size, const char* type_name, int bulk_size) {
  // Example: object_size 20 gives words (19 / 8) + 1 = 3, so size 24, and bulk_size 1000 gives 41
  // objects; any object_size of 8 or less gives 8 bytes.
  int words = object_size > 8 ? (object_size - 1) / 8 + 1 : 1;
  int size = words * 8;
  int objects = bulk_size / size;
  if (objects < 1) objects = 1;

  char message[1024];
  snprintf(message, sizeof message, "Allocating %6d objects of size %6d (%9d bytes), type '%s'",
           objects, size, objects * size, type_name);
  library_code_notify(message, kCategoryAlloc, 0);

  char* chunk = allocate_chunk(objects * size);
  if (!chunk) {
    report_malloc_failure(objects, size, type_name, "Trying single object.");
    // The counters below then add just this one object.
    objects = 1;
    chunk = allocate_chunk(size);
    if (!chunk) {
      report_malloc_failure(objects, size, type_name, "Failing and exiting.");
      exit(1);
    }
  }
  quen_bulk_alloc_bytes_alloced += objects * size;
  quen_bulk_alloc_chunks_alloced += 1;

  for (int i = 0; i < objects; ++i) {
    void* next = i + 1 < objects ? chunk + (i + 1) * size : nullptr;
    // The last object links to null, so take() refills once the chunk is used up.
    memcpy(chunk + i * size, &next, sizeof next);
  }
  return chunk;
}

void quen_bulk_allocate_get_chunk_statistics(int* bytes, int* chunks) {
  if (bytes) *bytes = quen_bulk_alloc_bytes_alloced;
  if (chunks) *chunks = quen_bulk_alloc_chunks_alloced;
}

void quen_memory_pool_base::bulk_allocate() {
  head = quen_bulk_allocate(object_size, type_name, bulk_size);
}
