/*
 * Tests VoidPointerHashTable using Item records that serve both as stored things and as lookup
 * keys, so the table's hash and compare callbacks read the same struct. The tests cover adding,
 * finding and removing, duplicate pointers, equal keys, doubling of the bucket count, reports of
 * long chains, and clear. Some tests set hashes by hand to force items into one bucket, which
 * shows chain order and the long-chain report.
 */
#include "quen_core/quen_hash_table.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_hash_functions.h"
#include "tests/support/notify_capture.h"

namespace {

using quen_test::NotifyCapture;

// Stored things and lookup keys alike: a name and the hash the test gives it.
struct Item {
  std::string name;
  unsigned int hash;
};

// Both hash callbacks return the hash stored in the Item, so a test can place several items in a
// bucket it chooses.
unsigned int item_hash(const hash_table_thing* thing) {
  return reinterpret_cast<const Item*>(thing)->hash;
}
unsigned int key_hash(const hash_table_key* key) {
  return reinterpret_cast<const Item*>(key)->hash;
}
// Only the names are compared; two items with equal names match even when their stored hashes
// differ.
int same_name(const hash_table_thing* thing, const hash_table_key* key) {
  return reinterpret_cast<const Item*>(thing)->name == reinterpret_cast<const Item*>(key)->name;
}

hash_table_thing* thing(Item* item) { return reinterpret_cast<hash_table_thing*>(item); }
const hash_table_key* key(const Item& item) { return reinterpret_cast<const hash_table_key*>(&item); }

Item named(const std::string& name) { return Item{name, calc_string_uint32_hash(name.c_str())}; }

class HashTableTest : public testing::Test {
 protected:
  // A new table has 256 buckets and a mask of 255, as the first test checks.
  HashTableTest() : table(item_hash, key_hash, same_name) {}

  // n items with distinct names and string hashes.
  static std::vector<Item> many(int n) {
    std::vector<Item> items;
    for (int i = 0; i < n; ++i) items.push_back(named("file" + std::to_string(i)));
    return items;
  }

  Item* find(const std::string& name) {
    Item k = named(name);
    return reinterpret_cast<Item*>(table.get(key(k)));
  }

  VoidPointerHashTable table;
};

TEST_F(HashTableTest, StoresFindsAndRemoves) {
  Item a = named("alpha");
  Item b = named("beta");
  Item never = named("gamma");
  EXPECT_EQ(256u, table.bucket_count);
  EXPECT_EQ(255u, table.mask);
  table.add(thing(&a));
  table.add(thing(&b));
  EXPECT_EQ(2u, table.count);
  EXPECT_EQ(&a, find("alpha"));
  EXPECT_EQ(&b, find("beta"));
  EXPECT_EQ(nullptr, find("gamma"));

  // Removal goes by pointer: removing an item that was never added, or one already removed,
  // returns 0 and leaves the count unchanged.
  EXPECT_EQ(0, table.remove(thing(&never)));
  EXPECT_EQ(2u, table.count);
  EXPECT_EQ(1, table.remove(thing(&a)));
  EXPECT_EQ(0, table.remove(thing(&a)));
  EXPECT_EQ(1u, table.count);
  EXPECT_EQ(nullptr, find("alpha"));
  EXPECT_EQ(&b, find("beta"));
}

TEST_F(HashTableTest, TheSamePointerIsStoredOnce) {
  Item a = named("alpha");
  NotifyCapture log;
  table.add(thing(&a));
  table.add(thing(&a));
  EXPECT_EQ(1u, table.count);
  EXPECT_EQ("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.\n", log.text());
  // The second add was refused, so a single remove leaves nothing under that name.
  EXPECT_EQ(1, table.remove(thing(&a)));
  EXPECT_EQ(nullptr, find("alpha"));
}

TEST_F(HashTableTest, EqualKeysAreBothStoredAndTheLastAddedIsFound) {
  Item first = named("same");
  Item second = named("same");
  table.add(thing(&first));
  table.add(thing(&second));
  EXPECT_EQ(2u, table.count);
  // Both items are kept, and get returns the one added last; the older item becomes visible again
  // only after the newer one is removed.
  EXPECT_EQ(&second, find("same"));
  table.remove(thing(&second));
  EXPECT_EQ(&first, find("same"));
}

TEST_F(HashTableTest, DoublesOnThe130thThingAndKeepsEverything) {
  std::vector<Item> items = many(300);
  // With 256 buckets, 129 things leave the size unchanged and the 130th doubles it; going on to
  // 300 doubles it once more, to 1024. Every item is then found and removed, which shows that
  // doubling moves each thing to its new bucket.
  for (int i = 0; i < 129; ++i) table.add(thing(&items[i]));
  EXPECT_EQ(256u, table.bucket_count);
  table.add(thing(&items[129]));
  EXPECT_EQ(512u, table.bucket_count);
  EXPECT_EQ(511u, table.mask);
  for (int i = 130; i < 300; ++i) table.add(thing(&items[i]));
  EXPECT_EQ(1024u, table.bucket_count);
  EXPECT_EQ(300u, table.count);
  for (Item& item : items) ASSERT_EQ(&item, find(item.name)) << item.name;
  for (Item& item : items) ASSERT_EQ(1, table.remove(thing(&item))) << item.name;
  EXPECT_EQ(0u, table.count);
}

TEST_F(HashTableTest, DoublingReversesAChain) {
  // Both items have hash 5 and the same name, so they share one chain; before any doubling, get
  // would return second, the one added last.
  Item first{"same", 5};
  Item second{"same", 5};
  table.add(thing(&first));
  table.add(thing(&second));
  std::vector<Item> others = many(128);
  for (Item& item : others) table.add(thing(&item));
  ASSERT_EQ(512u, table.bucket_count);
  Item k{"same", 5};
  // The 2 + 128 = 130 adds double the table, and after the move the chain order is reversed, so
  // get now finds first.
  EXPECT_EQ(&first, reinterpret_cast<Item*>(table.get(key(k))));
}

TEST_F(HashTableTest, ALongChainIsReportedButStillGrows) {
  // All 53 items have hash 7, so they land in bucket 7; distinct names keep them apart as keys.
  std::vector<Item> items(53, Item{"", 7});
  for (int i = 0; i < 53; ++i) items[i].name = std::to_string(i);
  NotifyCapture log;
  for (Item& item : items) table.add(thing(&item));
  EXPECT_EQ(53u, table.count);
  EXPECT_EQ(
      "Error in VoidPointerHashTable::add(), found 51 things in bucket 7.\n"
      "Error in VoidPointerHashTable::add(), found 52 things in bucket 7.\n",
      log.text());
  // Only the two reports with counts 51 and 52 appear, and every item is still found, so a long
  // chain is reported but nothing is refused.
  for (Item& item : items) ASSERT_EQ(&item, reinterpret_cast<Item*>(table.get(key(item))));
}

// Two hundred things grow the table to 512 buckets; clear drops every thing but keeps that size,
// and the table can still be used afterwards.
TEST_F(HashTableTest, ClearEmptiesButKeepsTheSize) {
  std::vector<Item> items = many(200);
  for (Item& item : items) table.add(thing(&item));
  ASSERT_EQ(512u, table.bucket_count);
  table.clear();
  EXPECT_EQ(0u, table.count);
  EXPECT_EQ(512u, table.bucket_count);
  EXPECT_EQ(nullptr, find("file0"));
  table.add(thing(&items[0]));
  EXPECT_EQ(&items[0], find("file0"));
}

}  // namespace
