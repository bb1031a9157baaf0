/*
 * Tests parse_manifest_entry, which turns one manifest line of hash, size and name into an
 * mzu_file_manifest_entry that the caller deletes. It also tests the entry's own methods for
 * changing the hash, writing a line back out and building a local path. The parser returns 1 with
 * an entry, 1 with none for a comment or blank line, or 0 with none after logging the line.
 * parse() copies an entry's fields into Parsed and deletes the entry, so each case needs only
 * value comparisons.
 */
#include "quen_manifest/mzu_file_manifest_entry.h"

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::LogCapture;

const char kHash[] = "0123456789abcdef";

struct Parsed {
  int result;
  bool has_entry;
  std::string hash;
  int size;
  std::string name;
};

Parsed parse(const std::string& line) {
  // entry starts out as its own non-null address, so has_entry shows whether the parser actually
  // set it to null rather than leaving it alone.
  mzu_file_manifest_entry* entry = reinterpret_cast<mzu_file_manifest_entry*>(&entry);
  Parsed parsed{parse_manifest_entry("file manifest", line.c_str(), &entry), entry != nullptr, "", 0, ""};
  if (entry != nullptr) {
    parsed.hash = entry->hash;
    parsed.size = entry->size;
    parsed.name = entry->name;
    // A freshly parsed entry is linked to no other.
    EXPECT_EQ(nullptr, entry->next);
    delete entry;
  }
  return parsed;
}

// Sizes are read from their leading digits, with an optional + and up to 2147483647. The name runs
// from the first non-blank after the size to the end of the line, inner and trailing blanks kept.
// A 6100-character hash comes back cut to its first 5999.
TEST(ParseManifestEntryTest, ReadsHashSizeAndTheRestOfTheLineAsName) {
  struct Case {
    std::string line, hash;
    int size;
    std::string name;
  } cases[] = {
      {"0123456789abcdef0123 12345 client_v1", "0123456789abcdef0123", 12345, "client_v1"},
      {"0123456789 10 x", "0123456789", 10, "x"},
      {"0123456789ABCDEF 10 x", "0123456789ABCDEF", 10, "x"},
      {std::string(kHash) + " +7 x", kHash, 7, "x"},
      {std::string(kHash) + " 12abc x", kHash, 12, "x"},
      {std::string(kHash) + " 2147483647 x", kHash, 2147483647, "x"},
      {std::string(kHash) + " 0 x", kHash, 0, "x"},
      {std::string(kHash) + " 10 my file name ", kHash, 10, "my file name "},
      {" \t" + std::string(kHash) + "\t 10 \n dir/sub/file x", kHash, 10, "dir/sub/file x"},
      {std::string(kHash) + " 1 a..b/...", kHash, 1, "a..b/..."},
      {std::string(kHash) + " 1 ..x/.hidden/x..", kHash, 1, "..x/.hidden/x.."},
      {std::string(6100, 'a') + " 3 long", std::string(5999, 'a'), 3, "long"},
  };
  for (const Case& c : cases) {
    Parsed parsed = parse(c.line);
    EXPECT_EQ(1, parsed.result) << c.line;
    EXPECT_TRUE(parsed.has_entry) << c.line;
    EXPECT_EQ(c.hash, parsed.hash) << c.line;
    EXPECT_EQ(c.size, parsed.size) << c.line;
    EXPECT_EQ(c.name, parsed.name) << c.line;
  }
}

TEST(ParseManifestEntryTest, CommentsAndBlankLinesGiveNoEntryAndNoMessage) {
  LogCapture log;
  // The last line is a commented-out entry, skipped like any other comment.
  for (const char* line : {"", "   ", "\t", " \t # comment", "#", "#0123456789abcdef 1 x"}) {
    Parsed parsed = parse(line);
    EXPECT_EQ(1, parsed.result) << line;
    EXPECT_FALSE(parsed.has_entry) << line;
  }
  EXPECT_EQ("", log.text());
}

// The line is shown with its control characters escaped, so that a
// server's manifest cannot write lines of its own into the log.
TEST(ParseManifestEntryTest, ReportsEachSyntaxErrorWithTheLine) {
  // An unsafe name is reported with the name rule's own reason.
  const char kDots[] = "unsafe file name (the name has an empty, '.' or '..' component)";
  const char kAbsolute[] = "unsafe file name (the name is absolute)";
  const char kOwnFile[] = "unsafe file name (the launcher keeps this name for a file of its own)";
  const char kControl[] = "unsafe file name (the name holds a control character)";
  // Any negative size is refused, and so is a size past 2147483647 rather than wrapped; blanks
  // alone after the size count as a missing name.
  struct Case {
    std::string line;
    const char* complaint;
    const char* shown = nullptr;  // the line as the log shows it, when escaped
  } cases[] = {
      {"ABCDEF0123 10 x", "bad or missing hash field"},
      {"012345678 10 x", "bad or missing hash field"},
      {"012345678", "bad or missing hash field"},
      {"012345678g 10 x", "bad or missing hash field"},
      {" 012345678 9 10 x", "bad or missing hash field"},
      {"\n0123456789abcdef 10 x", "bad or missing hash field", "%0a0123456789abcdef 10 x"},
      {std::string(kHash) + " abc x", "bad or missing file size"},
      {std::string(kHash) + " - x", "bad or missing file size"},
      {std::string(kHash) + " -x 5", "bad or missing file size"},
      {std::string(kHash), "bad or missing file size"},
      {std::string(kHash) + " 2147483648 x", "bad or missing file size"},
      {std::string(kHash) + " -2147483649 x", "bad or missing file size"},
      {std::string(kHash) + " 99999999999999999999 x", "bad or missing file size"},
      {std::string(kHash) + " -5 x", "bad or missing file size"},
      {std::string(kHash) + " -2147483648 x", "bad or missing file size"},
      {std::string(kHash) + " 10", "missing file name"},
      {std::string(kHash) + " 10 \t ", "missing file name", "0123456789abcdef 10 %09 "},
      {std::string(kHash) + " 10 ../client", kDots},
      {std::string(kHash) + " 10 ..", kDots},
      {std::string(kHash) + " 10 bin/../../client", kDots},
      {std::string(kHash) + " 10 bin/..", kDots},
      {std::string(kHash) + " 10 bin\\..\\..\\client", kDots},
      {std::string(kHash) + " 10 /etc/client", kAbsolute},
      {std::string(kHash) + " 10 \\client", kAbsolute},
      {std::string(kHash) + " 10 lock.tmp", kOwnFile},
      {std::string(kHash) + " 10 download.tmp.k3j9x0qa", kOwnFile},
      {std::string(kHash) + " 10 client\r", kControl, "0123456789abcdef 10 client%0d"},
      {std::string(kHash) + " 10 cli\tent", kControl, "0123456789abcdef 10 cli%09ent"},
      {std::string(kHash) + " 10 cli\x1b[2Jent\xc3\xa9'%", kControl,
       "0123456789abcdef 10 cli%1b[2Jent%c3%a9%27%25"},
      {std::string(kHash) + " 10 " + std::string(256, 'n'), "unsafe file name (the name is longer than 255 bytes)"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so each log text is compared on its own.
    LogCapture log;
    Parsed parsed = parse(c.line);
    EXPECT_EQ(0, parsed.result) << c.line;
    EXPECT_FALSE(parsed.has_entry) << c.line;
    const std::string shown = c.shown ? c.shown : c.line;
    // The message names the source passed to the parser, the complaint and the line. In the shown
    // line, a control character, a byte above 127, ' and % each become % plus two lower-case hex
    // digits, e.g. ESC as %1b and é as %c3%a9.
    EXPECT_EQ("Syntax error in file manifest - " + std::string(c.complaint) + " for line:\n" + shown + "\n", log.text());
  }
}

TEST(ManifestEntryTest, StartsEmptyAndReplacesItsHash) {
  mzu_file_manifest_entry entry;
  EXPECT_EQ(nullptr, entry.name);
  EXPECT_EQ(nullptr, entry.hash);
  EXPECT_EQ(0, entry.size);
  EXPECT_EQ(nullptr, entry.next);
  // update_hash replaces the hash text; with null, the entry is left with no hash.
  entry.update_hash("0123456789");
  EXPECT_STREQ("0123456789", entry.hash);
  entry.update_hash("abcdef0123456789");
  EXPECT_STREQ("abcdef0123456789", entry.hash);
  entry.update_hash(nullptr);
  EXPECT_EQ(nullptr, entry.hash);
}

TEST(ManifestEntryTest, WritesTheSizeRightAlignedInTenColumns) {
  mzu_file_manifest_entry* entry = nullptr;
  ASSERT_EQ(1, parse_manifest_entry("t", "0123456789abcdef0123 12345 client v1 ", &entry));
  quen_test::TempDir dir;
  std::string path = dir.file("line");
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  entry->write_line(file);
  // Spelled -2147483647 - 1 because 2147483648 does not fit an int, so a literal -2147483648 would
  // be a negated long.
  entry->size = -2147483647 - 1;
  entry->write_line(file);
  fclose(file);
  delete entry;
  // write_line puts one blank after the hash, the size right-aligned in ten columns, then one
  // blank before the name: 12345 gets five padding blanks, while -2147483648 takes eleven
  // characters and so pushes the name one column right.
  EXPECT_EQ(
      "0123456789abcdef0123      12345 client v1 \n"
      "0123456789abcdef0123 -2147483648 client v1 \n",
      quen_test::read_file(path));
}

TEST(ManifestEntryTest, LocalPathJoinsTheDirectoryOnlyWhenThereIsOne) {
  mzu_file_manifest_entry* entry = nullptr;
  ASSERT_EQ(1, parse_manifest_entry("t", "0123456789abcdef0123 5 bin/client v1", &entry));
  struct Case {
    const char* directory;
    const char* path;
  } cases[] = {
      {"/home/u/executables", "/home/u/executables/bin/client v1"},
      {"relative", "relative/bin/client v1"},
      {"", "bin/client v1"},
      {nullptr, "bin/client v1"},
  };
  for (const Case& c : cases) {
    Buffer path;
    path.append("kept:");
    // append_local_path adds to what the buffer already holds, and puts the directory and a /
    // before the name only when the directory is non-null and non-empty.
    entry->append_local_path(c.directory, &path);
    EXPECT_EQ(std::string("kept:") + c.path, path.text) << (c.directory ? c.directory : "(null)");
  }
  delete entry;
}

}  // namespace
