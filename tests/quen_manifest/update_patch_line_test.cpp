/*
 * Checks the parser and formatter of a "#patch" manifest line. The line holds five fields
 * separated by single spaces: an old file's SHA-256 digest, a new file's name, the patch's digest,
 * the patch's size and the patch file's name. Lines are built as text by line_of and read through
 * parse. The refusal table checks that each field is validated and that a refused line writes
 * nothing to the output struct. Formatting must reproduce the parsed text and refuse the values
 * the parser refuses.
 */
#include "quen_manifest/update_patch_line.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// 64 characters, the length of a hex SHA-256 digest; the refusal cases change its length by one
// and its letter case.
const std::string kOld(64, 'a');
const std::string kPatch = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Joins the five fields after "#patch " with single spaces and no line end, so each case can break
// exactly one field.
std::string line_of(const std::string& old_sha, const std::string& new_name, const std::string& patch_sha,
                    const std::string& size, const std::string& patch_name) {
  return "#patch " + old_sha + " " + new_name + " " + patch_sha + " " + size + " " + patch_name;
}

std::string good_line() { return line_of(kOld, "tessel_client_1.097", kPatch, "4096", "patch.1.2"); }

// The length is passed explicitly, so a line with an embedded NUL byte reaches the parser whole
// instead of being cut at the NUL.
update_patch_line_result parse(const std::string& line, update_patch_line* out) {
  return update_patch_line_parse(line.data(), line.size(), out);
}

TEST(UpdatePatchLineTest, ReadsEveryField) {
  update_patch_line patch;
  ASSERT_EQ(update_patch_line_result::ok, parse(good_line(), &patch));
  EXPECT_EQ(kOld, patch.old_sha256);
  EXPECT_STREQ("tessel_client_1.097", patch.new_name);
  EXPECT_EQ(kPatch, patch.patch_sha256);
  EXPECT_EQ(4096, patch.patch_size);
  EXPECT_STREQ("patch.1.2", patch.patch_name);

  // These are the upper limits that are still accepted: both names at 255 characters ("patch."
  // plus 249) and a size of 2147483647, the largest 32-bit signed value; one more character or one
  // more unit is refused in the next test.
  const std::string longest = line_of(kOld, std::string(255, 'n'), kPatch, "2147483647", "patch." + std::string(249, 'p'));
  ASSERT_EQ(update_patch_line_result::ok, parse(longest, &patch));
  EXPECT_EQ(2147483647, patch.patch_size);
  EXPECT_EQ(255u, strlen(patch.new_name));
  EXPECT_EQ(255u, strlen(patch.patch_name));
}

// Every field is checked; a refused line leaves the fields as they were.
TEST(UpdatePatchLineTest, RefusesAnythingElse) {
  const update_patch_line_result kOther = update_patch_line_result::not_patch_line;
  const update_patch_line_result kBad = update_patch_line_result::malformed;
  // Only text not starting with exactly "#patch " is not_patch_line, so a bare "#patch" is some
  // other line while "#patch " with nothing after it is malformed. A size must be plain decimal
  // from 1 to 2147483647, with no sign and no leading zero. The names may hold no separator,
  // control character or NUL and may not be reserved, and only the patch name may start with
  // "patch.".
  struct Case {
    std::string line;
    update_patch_line_result result;
  } cases[] = {
      {"# a comment", kOther},
      {"#patches " + good_line().substr(7), kOther},
      {" " + good_line(), kOther},
      {"#patch", kOther},
      {"#PATCH " + good_line().substr(7), kOther},
      {"#patch ", kBad},
      {good_line() + " ", kBad},
      {good_line() + " extra", kBad},
      {good_line() + "\r", kBad},
      {line_of(kOld, "tessel_client_1.097", kPatch, "4096", "patch.1.2").replace(6, 1, "  "), kBad},
      {line_of(kOld.substr(1), "c", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld + "a", "c", kPatch, "1", "patch.x"), kBad},
      {line_of(std::string(64, 'A'), "c", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, "c", std::string(63, 'f') + "g", "1", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "0", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "0100", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "-1", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "+1", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "2147483648", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "99999999999", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "12k", "patch.x"), kBad},
      {line_of(kOld, "../c", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, "lock.tmp", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, "patch.y", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, std::string(256, 'n'), kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, "c\tx", kPatch, "1", "patch.x"), kBad},
      {line_of(kOld, "c", kPatch, "1", "client"), kBad},
      {line_of(kOld, "c", kPatch, "1", "patch"), kBad},
      {line_of(kOld, "c", kPatch, "1", "patch.x/y"), kBad},
      {line_of(kOld, "c", kPatch, "1", "patch.x\\y"), kBad},
      {line_of(kOld, "c", kPatch, "1", "patch.\x7f"), kBad},
      {line_of(kOld, "c", kPatch, "1", "patch." + std::string(250, 'p')), kBad},
      {line_of(kOld, "c", kPatch, "1", std::string("patch.x\0y", 9)), kBad},
  };
  for (const Case& c : cases) {
    update_patch_line patch;
    // Filling every byte with 'z' makes any write by a refused parse show in the memcmp, including
    // a partial write to a field read before the fault.
    memset(&patch, 'z', sizeof patch);
    update_patch_line untouched = patch;
    EXPECT_EQ(c.result, parse(c.line, &patch)) << c.line;
    EXPECT_EQ(0, memcmp(&untouched, &patch, sizeof patch)) << c.line;
  }
}

TEST(UpdatePatchLineTest, FormatsWhatItReadsAndNothingElse) {
  update_patch_line patch;
  ASSERT_EQ(update_patch_line_result::ok, parse(good_line(), &patch));
  char out[update_patch_line_most_bytes];
  // good_line() is 171 characters, so format returns 172 with the newline and needs 173 bytes for
  // the terminating NUL; that is why the next check's 172-byte buffer gets -1.
  ASSERT_EQ(static_cast<int>(good_line().size()) + 1, update_patch_line_format(patch, out, sizeof out));
  EXPECT_EQ(good_line() + "\n", out);
  EXPECT_EQ(-1, update_patch_line_format(patch, out, good_line().size() + 1));

  update_patch_line blank_name = patch;
  strcpy(blank_name.new_name, "client v1");
  update_patch_line client_as_patch = patch;
  strcpy(client_as_patch.patch_name, "tessel_client_1.097");
  update_patch_line empty = patch;
  empty.patch_size = 0;
  // Each value here would be refused by the parser (a space in the new name, a patch name without
  // the "patch." prefix, a zero size), so format refuses it too and leaves "kept" in the buffer.
  for (const update_patch_line& bad : {blank_name, client_as_patch, empty}) {
    strcpy(out, "kept");
    EXPECT_EQ(-1, update_patch_line_format(bad, out, sizeof out));
    EXPECT_STREQ("kept", out);
  }
}

}  // namespace
