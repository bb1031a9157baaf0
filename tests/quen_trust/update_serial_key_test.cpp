// The key record: written whole and read back, anything else taken as
// damaged, the record of an earlier release read with the serial file,
// and the rules by which a launcher's keys judge it and write it.

#include "quen_trust/update_serial_key.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::TempDir;

// Four distinct 16-digit lowercase hex key ids, already in ascending order (kA < kB < kC < kD); a
// record lists its lines in this order, so a record built from them in this order is one the
// reader accepts.
const char kA[] = "0123456789abcdef";
const char kB[] = "456789abcdef0123";
const char kC[] = "89abcdef01234567";
const char kD[] = "fedcba9876543210";

// An entry for key_id holding a serial; the retired flag is left as the type's default.
update_key_entry serial(const char* key_id, int64_t value) {
  update_key_entry entry;
  entry.key_id = key_id;
  entry.serial = value;
  return entry;
}

// An entry that marks key_id retired instead of holding a serial.
update_key_entry retired(const char* key_id) {
  update_key_entry entry;
  entry.key_id = key_id;
  entry.retired = true;
  return entry;
}

// unattributed carries a serial not tied to any key: the load test gives it the serial file's
// value when no key record exists.
update_key_record record_of(const std::vector<update_key_entry>& entries, int64_t unattributed = 0) {
  update_key_record record;
  record.entries = entries;
  record.unattributed = unattributed;
  return record;
}

// One record line: the id, one space, the value (a decimal serial or "retired"), then a line feed.
std::string line(const char* key_id, const std::string& value) { return std::string(key_id) + " " + value + "\n"; }

TEST(UpdateSerialKeyTest, WrittenRecordsReadBackAndAnythingElseIsDamaged) {
  TempDir dir;
  const std::string path = dir.file("key");
  update_key_record read;
  // A missing file reads as none, not as damaged.
  EXPECT_EQ(update_key_record_read_result::none, update_key_record_read(path.c_str(), &read));
  const update_key_record written =
      record_of({serial(kA, 9223372036854775807), retired(kB), serial(kD, 1)});
  ASSERT_EQ(1, update_key_record_write(path.c_str(), written));
  // The stored text is one line per entry, with the largest int64_t written out in full.
  EXPECT_EQ(line(kA, "9223372036854775807") + line(kB, "retired") + line(kD, "1"), read_file(path));
  EXPECT_EQ(update_key_record_read_result::ok, update_key_record_read(path.c_str(), &read));
  EXPECT_EQ(written, read);

  // substr(0, 18) keeps the 16-digit id, the space and the digit but drops the line feed; a line
  // ending in CR LF and a bare id (the earlier release's form) next to another bare id are refused
  // too.
  const std::string damaged[] = {
      "",
      "\n",
      line(kA, "5").substr(0, 18),                     // no line feed
      line(kB, "5") + line(kA, "6"),                    // out of order
      line(kA, "5") + line(kA, "retired"),              // a key twice
      line(kA, "0"),                                    // no serial is 0
      line(kA, "05"),                                   // leading zero
      line(kA, "9223372036854775808"),                  // above 2^63-1
      line(kA, "+5"),
      line(kA, "Retired"),
      line(kA, "5 "),
      std::string(kA) + "  5\n",
      "0123456789ABCDEF 5\n",                           // upper case
      "0123456789abcde 5\n",                            // a digit short
      line(kA, "5") + "\n",
      std::string(kA) + "\n" + std::string(kB) + "\n",  // two ids of an earlier release
      std::string(kA) + " 5\r\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    EXPECT_EQ(update_key_record_read_result::damaged, update_key_record_parse(text, &read));
  }
  // Builds kUpdateKeyRecordMost + 1 lines with ids 0, 1, 2 … in %016x form; 16 hex digits plus the
  // terminator fill id[17] exactly.
  std::string longest;
  for (int i = 0; i < kUpdateKeyRecordMost + 1; ++i) {
    char id[17];
    snprintf(id, sizeof id, "%016x", i);
    longest += line(id, "9223372036854775807");
  }
  EXPECT_EQ(update_key_record_read_result::damaged, update_key_record_parse(longest, &read)) << "one line too many";
  // Erasing from the last line, id 0x40 (64), leaves ids 0 through 63; the ok result that follows
  // holds only when kUpdateKeyRecordMost is 64, so the record is then exactly at its cap.
  longest.erase(longest.rfind(std::string("0000000000000040")));
  EXPECT_EQ(update_key_record_read_result::ok, update_key_record_parse(longest, &read));
  // A record at the cap writes; one more entry makes the write return 0, and the file keeps the
  // text of the earlier write.
  ASSERT_EQ(1, update_key_record_write(path.c_str(), read));
  // ffffffffffffffff sorts after every other id, so only the line count can cause the refusal.
  read.entries.push_back(serial("ffffffffffffffff", 1));
  EXPECT_EQ(0, update_key_record_write(path.c_str(), read)) << "one line too many";
  EXPECT_EQ(longest, read_file(path));

  // A link to a file with a valid line still reads as damaged, so the reader does not follow
  // links.
  unlink(path.c_str());
  dir.write("elsewhere", line(kA, "5"));
  ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), path.c_str()));
  EXPECT_EQ(update_key_record_read_result::damaged, update_key_record_read(path.c_str(), &read));
}

// How the serial file and the key record read together: the current record
// alone; an earlier release's key id with the serial file's serial; a
// serial without any key record for every key.
TEST(UpdateSerialKeyTest, TheSerialFileAndTheKeyRecordLoadTogether) {
  // A current record must win over whatever the serial file holds, even when that file is damaged.
  const std::string current = line(kA, "7") + line(kB, "retired");
  const struct {
    const char* what;
    const char* serial_file;  // null: none
    std::string key_record;   // empty: none
    update_key_record_load_result load;
    update_key_record record;
    bool current;
  } cases[] = {
      {"nothing yet", nullptr, "", update_key_record_load_result::ok, record_of({}), false},
      {"current record", "3\n", current, update_key_record_load_result::ok, record_of({serial(kA, 7), retired(kB)}),
       true},
      {"current record, damaged serial file", "x\n", current, update_key_record_load_result::ok,
       record_of({serial(kA, 7), retired(kB)}), true},
      {"earlier release's record", "12\n", std::string(kC) + "\n", update_key_record_load_result::ok,
       record_of({serial(kC, 12)}), false},
      {"earlier release's record alone", nullptr, std::string(kC) + "\n", update_key_record_load_result::ok,
       record_of({serial(kC, 0)}), false},
      {"earlier release's record, damaged serial", "x\n", std::string(kC) + "\n",
       update_key_record_load_result::damaged_serial_file, record_of({}), false},
      {"serial alone", "12\n", "", update_key_record_load_result::ok, record_of({}, 12), false},
      {"damaged serial alone", "x\n", "", update_key_record_load_result::damaged_serial_file, record_of({}), false},
      {"damaged key record", "12\n", "x\n", update_key_record_load_result::damaged_key_record, record_of({}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.serial_file) dir.write("serial", c.serial_file);
    if (!c.key_record.empty()) dir.write("key", c.key_record);
    // record and is_current start at values that differ from every expected result, so each check
    // shows that load wrote them.
    update_key_record record = record_of({serial(kD, 1)});
    bool is_current = !c.current;
    EXPECT_EQ(c.load,
              update_key_record_load(dir.file("serial").c_str(), dir.file("key").c_str(), &record, &is_current));
    // After a failed load nothing is checked in the outputs.
    if (c.load == update_key_record_load_result::ok) {
      EXPECT_EQ(c.record, record);
      EXPECT_EQ(c.current, is_current);
    }
  }
}

// The keys of the running launcher: A and B trusted, C retired; D unknown.
class UpdateSerialKeyRulesTest : public testing::Test {
 protected:
  // Each id is copied with snprintf, bounded by the size of the key's id field.
  void SetUp() override {
    const char* trusted[] = {kA, kB};
    for (int i = 0; i < 2; ++i) snprintf(trusted_[i].id, sizeof trusted_[i].id, "%s", trusted[i]);
    snprintf(retired_[0].id, sizeof retired_[0].id, "%s", kC);
    // The sets are given as the trusted array with its count, then the retired array with its
    // count.
    keys_ = {trusted_, 2, retired_, 1};
  }

  manifest_public_key trusted_[2] = {};
  manifest_public_key retired_[1] = {};
  update_key_sets keys_;
};

// Floor is the highest serial among trusted entries and the unattributed serial, e.g. A 5 and B 9
// give 9, and A 5 with unattributed 8 gives 8. A retired key's serial is not counted and comes
// back in afresh. An unknown key holding any serial, even an earlier release's 0, supersedes with
// its id, and so does a trusted key marked retired.
TEST_F(UpdateSerialKeyRulesTest, AKeyOfANewerLauncherSupersedesTheFloorIsTheHighestTrustedSerial) {
  const update_key_verdict go = update_key_verdict::go;
  const struct {
    const char* what;
    update_key_record record;
    update_key_verdict verdict;
    const char* key_id;
    int64_t floor;
    std::vector<update_key_entry> afresh;
  } cases[] = {
      {"empty", record_of({}), go, "", 0, {}},
      {"highest of the trusted", record_of({serial(kA, 5), serial(kB, 9)}), go, "", 9, {}},
      {"a serial from before keys were recorded", record_of({serial(kA, 5)}, 8), go, "", 8, {}},
      {"a retired key's huge serial no longer counts",
       record_of({serial(kA, 5), serial(kC, 9223372036854775807)}), go, "", 5, {serial(kC, 9223372036854775807)}},
      {"a key retired already", record_of({serial(kA, 5), retired(kC)}), go, "", 5, {}},
      {"an unknown key only marked retired", record_of({serial(kA, 5), retired(kD)}), go, "", 5, {}},
      {"an unknown key's serial", record_of({serial(kA, 5), serial(kD, 1)}), update_key_verdict::superseded_unknown,
       kD, 0, {}},
      {"an unknown key of an earlier release's record", record_of({serial(kD, 0)}),
       update_key_verdict::superseded_unknown, kD, 0, {}},
      {"a trusted key marked retired", record_of({retired(kB), serial(kC, 3)}),
       update_key_verdict::superseded_retired, kB, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const update_key_judgement judgement = update_key_record_judge(c.record, keys_);
    EXPECT_EQ(c.verdict, judgement.verdict);
    EXPECT_EQ(c.key_id, judgement.key_id);
    // Floor and afresh are compared only for a go verdict.
    if (c.verdict == go) {
      EXPECT_EQ(c.floor, judgement.floor);
      EXPECT_EQ(c.afresh, judgement.afresh);
    }
  }
  // With empty key sets every key is unknown, so any serial entry supersedes, while a record
  // holding only retired marks and an unattributed serial still goes.
  update_key_sets none;
  EXPECT_EQ(update_key_verdict::superseded_unknown,
            update_key_record_judge(record_of({serial(kA, 5)}), none).verdict)
      << "a launcher without keys knows none";
  EXPECT_EQ(go, update_key_record_judge(record_of({retired(kA)}, 5), none).verdict);
}

// The accepted key gets the new serial; other trusted serials and unknown retired marks stay;
// every retired key of the launcher becomes a mark, even one holding a serial such as C 99; the
// unattributed serial and entries with serial 0 are dropped.
TEST_F(UpdateSerialKeyRulesTest, AnAcceptedSerialIsRecordedWithEveryRetiredKeyMarked) {
  const struct {
    const char* what;
    update_key_record before;
    const char* key_id;
    int64_t serial;
    update_key_record after;
  } cases[] = {
      {"first record", record_of({}), kB, 4, record_of({serial(kB, 4), retired(kC)})},
      {"raised, others kept", record_of({serial(kA, 7), serial(kB, 4), retired(kD)}), kB, 6,
       record_of({serial(kA, 7), serial(kB, 6), retired(kC), retired(kD)})},
      {"a retired key's serial becomes a mark", record_of({serial(kC, 99)}), kA, 2,
       record_of({serial(kA, 2), retired(kC)})},
      {"the unattributed serial is dropped", record_of({}, 8), kA, 8, record_of({serial(kA, 8), retired(kC)})},
      {"a key of an earlier release without serial is dropped", record_of({serial(kB, 0)}), kA, 3,
       record_of({serial(kA, 3), retired(kC)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const update_key_record after = update_key_record_accept(c.before, keys_, c.key_id, c.serial);
    EXPECT_EQ(c.after, after);
    update_key_record read;
    // Formatting and then parsing the result checks that accept always yields a record the reader
    // takes as ok: sorted ids and no serial of 0.
    ASSERT_EQ(update_key_record_read_result::ok, update_key_record_parse(update_key_record_format(after), &read));
    EXPECT_EQ(after, read);
  }
}

}  // namespace
