/*
 * Tests the bulk allocator and the typed pool on top of it. quen_bulk_allocate carves one chunk
 * into objects linked through their first pointer-sized bytes, logs their count and raises the
 * chunk statistics seen by both the getter and the two globals. quen_memory_pool<Record> hands
 * those objects out cleared through take, puts returned ones at head through give_back, and takes
 * a fresh chunk when empty.
 */
#include "quen_core/quen_memory_pool.h"

#include <stdint.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/notify_capture.h"

namespace {

using quen_test::NotifyCapture;

// Forty-eight bytes on a 64-bit target (8 + 4 + 4 padding + 8 + 20, rounded up to 8), which the
// refill test asserts before counting chunks.
struct Record {
  void* link;  // the free-list link while the record is in the pool
  int number;
  const char* text;
  char tag[20];
};

// Counts the objects of the free list that starts at first, checking that
// each links to the next one size bytes further on.
int walk_free_list(void* first, int size) {
  int n = 0;
  for (char* p = static_cast<char*>(first); p; ++n) {
    char* next;
    memcpy(&next, p, sizeof next);
    // The last object links to null; any other link must point exactly one rounded size further
    // on, so a gap or an overlap in the carving fails.
    if (next && next != p + size) {
      ADD_FAILURE() << "object " << n << " does not link to its neighbour";
      return -1;
    }
    p = next;
  }
  return n;
}

TEST(BulkAllocateTest, CarvesAChunkIntoALinkedList) {
  // Sizes round up to a multiple of 8, at least 8, and the count is the bulk size over that, at
  // least one: 9 becomes 16 and 100 / 16 gives 6; 100 becomes 104, and a bulk of 50 or 0 still
  // gives one object.
  struct Case {
    int object_size;
    int bulk_size;
    int objects;
    int size;
  } cases[] = {
      {48, 65536, 1365, 48}, {1, 65536, 8192, 8}, {0, 64, 8, 8},
      {9, 100, 6, 16},       {100, 50, 1, 104},   {100, 0, 1, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object_size << " / " << c.bulk_size);
    int bytes_before = 0;
    int chunks_before = 0;
    quen_bulk_allocate_get_chunk_statistics(&bytes_before, &chunks_before);
    NotifyCapture log(3);
    void* first = quen_bulk_allocate(c.object_size, "T", c.bulk_size);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 8);
    EXPECT_EQ(c.objects, walk_free_list(first, c.size));
    char expected[128];
    snprintf(expected, sizeof expected, "Allocating %6d objects of size %6d (%9d bytes), type 'T'\n",
             c.objects, c.size, c.objects * c.size);
    EXPECT_EQ(expected, log.text());
    int bytes = 0;
    int chunks = 0;
    // A null out-parameter is allowed, so each call here fills only one of the two figures.
    quen_bulk_allocate_get_chunk_statistics(&bytes, nullptr);
    quen_bulk_allocate_get_chunk_statistics(nullptr, &chunks);
    EXPECT_EQ(bytes_before + c.objects * c.size, bytes);
    EXPECT_EQ(chunks_before + 1, chunks);
    EXPECT_EQ(bytes, quen_bulk_alloc_bytes_alloced);
    EXPECT_EQ(chunks, quen_bulk_alloc_chunks_alloced);
  }
  EXPECT_EQ(
      "Allocating   1365 objects of size     48 (    65520 bytes), type 'struct extra_desc'\n",
      [] {
        NotifyCapture log(3);
        quen_bulk_allocate(48, "struct extra_desc", 65536);
        return log.text();
      }());
}

TEST(MemoryPoolTest, TakesClearedObjectsAndReusesGivenBackOnes) {
  quen_memory_pool<Record> record_pool("struct record", 256);
  Record* a = record_pool.take();
  ASSERT_NE(nullptr, a);
  // Every field is dirtied, down to the last tag byte, so the checks after the second take show
  // that the whole object is cleared, not just its link.
  a->link = a;
  a->number = 5;
  a->text = "x";
  a->tag[19] = 'z';
  record_pool.give_back(a);
  // give_back pushes onto head, so the very next take returns the same record.
  EXPECT_EQ(a, record_pool.head);
  Record* again = record_pool.take();
  EXPECT_EQ(a, again);
  EXPECT_EQ(nullptr, again->link);
  EXPECT_EQ(0, again->number);
  EXPECT_EQ(nullptr, again->text);
  EXPECT_EQ(0, again->tag[19]);
  record_pool.give_back(again);
}

TEST(MemoryPoolTest, RefillsWithANewChunkWhenEmpty) {
  // 256 bytes hold five 48-byte records.
  quen_memory_pool<Record> record_pool("struct record", 256);
  ASSERT_EQ(48u, sizeof(Record));
  int chunks_before = quen_bulk_alloc_chunks_alloced;
  std::set<Record*> taken;
  for (int i = 0; i < 12; ++i) {
    Record* r = record_pool.take();
    r->number = i;
    EXPECT_TRUE(taken.insert(r).second) << "record handed out twice";
  }
  // Five records per 256-byte chunk means twelve takes need three chunks (5 + 5 + 2).
  EXPECT_EQ(chunks_before + 3, quen_bulk_alloc_chunks_alloced);
  for (Record* r : taken) record_pool.give_back(r);
}

}  // namespace
