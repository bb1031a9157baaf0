// The packed entry list: what goes in comes out, in order, whatever the
// hash and the name; its memory per entry; walks that go on after appends.

#include "quen_manifest/mzu_entry_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quen_core/quen_string.h"

namespace {

// Sixty-four hex digits, the length of a SHA-256 digest written out in hex.
const char kDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Entry {
  std::string hash;
  int size;
  std::string name;
  // Equality over all three fields lets EXPECT_EQ compare whole vectors of entries.
  bool operator==(const Entry& o) const { return hash == o.hash && size == o.size && name == o.name; }
};

// A fresh cursor on each call walks from the first entry. Each field is copied into a std::string,
// so the results can still be compared after clear().
std::vector<Entry> walk_all(const mzu_entry_arena& arena) {
  std::vector<Entry> out;
  mzu_file_manifest_entry e;
  for (mzu_entry_cursor cursor; arena.walk(&cursor, &e);) out.push_back({e.hash, e.size, e.name});
  return out;
}

TEST(EntryArena, EntriesComeBackAsAppended) {
  // Hash lengths run from 10 to 5000 characters, sizes include a negative one and 2147483647, and
  // one name holds blanks and UTF-8 bytes; each must come back exactly as it went in.
  const std::vector<Entry> entries = {
      {kDigest, 120, "tessel_client_1.096"},
      {std::string(kDigest).substr(0, 63), 7, "a digest one digit short"},
      {std::string(kDigest) + "0", 7, "a digest one digit long"},
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", 8, "upper-case digits"},
      {"0123456789", -5, "short token, negative size"},
      {std::string(5000, 'a'), 2147483647, std::string(5000, 'n')},
      {kDigest, 0, "dir/with blanks and \xc3\xa9"},
  };
  mzu_entry_arena arena;
  for (const Entry& e : entries) {
    // append() takes the hash length as an argument and returns 1 when it stores the entry.
    ASSERT_EQ(1, arena.append(e.hash.c_str(), static_cast<int>(e.hash.size()), e.size, e.name.c_str()));
  }
  EXPECT_EQ(static_cast<int>(entries.size()), arena.count());
  EXPECT_EQ(entries, walk_all(arena));
  arena.clear();
  EXPECT_EQ(0, arena.count());
  EXPECT_TRUE(walk_all(arena).empty());
  // footprint() falls to 0, so clear() gives back the blocks as well as the entries.
  EXPECT_EQ(0, arena.footprint());
}

TEST(EntryArena, OutOfRangeLengthsAreRefused) {
  mzu_entry_arena arena;
  // A zero-length hash is refused. Names may be at most 16383 bytes: 16384 is refused and 16383 is
  // taken. A refused append leaves the count alone.
  EXPECT_EQ(0, arena.append("", 0, 1, "name"));
  EXPECT_EQ(0, arena.append(kDigest, 64, 1, std::string(16384, 'n').c_str()));
  EXPECT_EQ(1, arena.append(kDigest, 64, 1, std::string(16383, 'n').c_str()));
  EXPECT_EQ(1, arena.count());
}

// A manifest of SHA-256 digests and 21-character names, as the update
// server's, costs at most 64 bytes an entry, blocks included.
TEST(EntryArena, ADigestEntryTakesAtMost64Bytes) {
  const int count = 100000;
  mzu_entry_arena arena;
  char name[32];
  for (int i = 0; i < count; ++i) {
    // Each name is a 14-character prefix plus 7 digits, 21 characters in all, and fits name[32]
    // with its terminator.
    snprintf(name, sizeof name, "tessel_client_%07d", i);
    ASSERT_EQ(1, arena.append(kDigest, 64, i, name));
  }
  // For 100000 entries, that allows at most 6,400,000 bytes.
  EXPECT_LE(arena.footprint(), 64LL * count);
  std::vector<Entry> all = walk_all(arena);
  ASSERT_EQ(static_cast<size_t>(count), all.size());
  EXPECT_EQ((Entry{kDigest, count - 1, "tessel_client_0099999"}), all.back());
}

TEST(EntryArena, AWalkAtTheEndGoesOnWithLaterEntries) {
  mzu_entry_arena arena;
  mzu_file_manifest_entry e;
  mzu_entry_cursor cursor;
  EXPECT_EQ(0, arena.walk(&cursor, &e));
  ASSERT_EQ(1, arena.append(kDigest, 64, 1, "one"));
  ASSERT_EQ(1, arena.walk(&cursor, &e));
  // At the end, walk() returns 0 and leaves the cursor as it was, so the same cursor picks up
  // entries appended later.
  EXPECT_EQ(0, arena.walk(&cursor, &e));
  EXPECT_STREQ("one", e.name) << "an empty walk leaves the entry as it was";
  ASSERT_EQ(1, arena.append("0123456789", 10, 2, "two"));
  ASSERT_EQ(1, arena.walk(&cursor, &e));
  EXPECT_STREQ("two", e.name);
  EXPECT_EQ(0, arena.walk(&cursor, &e)) << "not back to the first";
}

// An entry taken out is gone from walks and the count, wherever it stands;
// references name their entries across blocks, in the order of appends.
TEST(EntryArena, RemoveTakesOutTheEntryOfAReference) {
  mzu_entry_arena arena;
  // Names long enough that entries need blocks of their own.
  const std::string big(16000, 'b');
  const std::string huge(16383, 'h');
  // A 65535-character hash, stored with the longest name the arena takes.
  const std::string token(65535, 'x');
  const std::vector<Entry> entries = {
      {kDigest, 1, "first"}, {kDigest, 2, big}, {"0123456789", 3, "short token"},
      {token, 4, huge},      {kDigest, 5, big}, {kDigest, 6, "last"},
  };
  std::vector<uint32_t> refs;
  for (const Entry& e : entries) {
    uint32_t ref = 0;
    ASSERT_EQ(1, arena.append(e.hash.c_str(), static_cast<int>(e.hash.size()), e.size, e.name.c_str(), &ref));
    if (!refs.empty()) {
      EXPECT_GT(ref, refs.back());
    }
    refs.push_back(ref);
  }
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].name, arena.name_at(refs[i])) << i;
  arena.remove(refs[0]);
  arena.remove(refs[3]);
  // Removing the same reference twice takes out only one entry: three distinct references bring
  // the count from 6 down to 3.
  arena.remove(refs[3]);
  arena.remove(refs[5]);
  EXPECT_EQ(3, arena.count());
  EXPECT_EQ((std::vector<Entry>{entries[1], entries[2], entries[4]}), walk_all(arena));
}

TEST(EntryArena, CopiesOwnTheirText) {
  mzu_file_manifest_entry* list = nullptr;
  {
    mzu_file_manifest_entry e;
    e.hash = quen_string_dup(kDigest);
    e.name = quen_string_dup("first");
    e.size = 3;
    // mzu_copy_entry_onto puts its copy at the head of list, so the second copy, the one with the
    // new hash, comes first.
    mzu_copy_entry_onto(e, &list);
    e.update_hash("0123456789");
    mzu_copy_entry_onto(e, &list);
  }
  // e has gone out of scope by now, so the text the list shows must be its own.
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("0123456789", list->hash);
  ASSERT_NE(nullptr, list->next);
  EXPECT_STREQ(kDigest, list->next->hash);
  EXPECT_STREQ("first", list->next->name);
  EXPECT_EQ(3, list->next->size);
  mzu_free_entry_list(&list);
}

}  // namespace
