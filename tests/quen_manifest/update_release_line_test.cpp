/*
 * Checks the parser and formatter of the two release lines, "#rollout NAME START DAYS" and
 * "#withdrawn NAME". One struct is reused across parses, so the checks also show which fields each
 * kind resets. The refusal table checks that a refused line leaves the name as it was. Formatting
 * must give the newline-ended text that the parser reads back, or else an empty string.
 */
#include "quen_manifest/update_release_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The explicit length lets the case with an embedded NUL reach the parser whole.
update_release_line_result parse(const std::string& line, update_release_line* out) {
  return update_release_line_parse(line.data(), line.size(), out);
}

TEST(UpdateReleaseLineTest, ReadsBothKinds) {
  update_release_line line;
  ASSERT_EQ(update_release_line_result::ok, parse("#rollout tessel_client_1.098 1800000000 3", &line));
  EXPECT_EQ(update_release_line_kind::rollout, line.kind);
  EXPECT_EQ("tessel_client_1.098", line.name);
  EXPECT_EQ(1800000000, line.start);
  EXPECT_EQ(3, line.days);

  // A slash inside a name is accepted; only a form such as "../c" is refused.
  ASSERT_EQ(update_release_line_result::ok, parse("#withdrawn dir/tessel_client_1.097", &line));
  EXPECT_EQ(update_release_line_kind::withdrawn, line.kind);
  EXPECT_EQ("dir/tessel_client_1.097", line.name);
  // The struct still holds the rollout's 1800000000 and 3 at this point, so reading a withdrawal
  // must reset start and days to zero.
  EXPECT_EQ(0, line.start);
  EXPECT_EQ(0, line.days);

  // 9007199254740992 is 2^53, the largest start accepted (2^53 + 1 is refused). It comes here with
  // a 255-character name and 30 days, the most days allowed.
  const std::string longest = "#rollout " + std::string(255, 'n') + " 9007199254740992 30";
  ASSERT_EQ(update_release_line_result::ok, parse(longest, &line));
  EXPECT_EQ(int64_t{1} << 53, line.start);
  EXPECT_EQ(30, line.days);
}

// Every field is checked; a refused line leaves *out as it was.
TEST(UpdateReleaseLineTest, RefusesAnythingElse) {
  // A line that does not begin with "#rollout " or "#withdrawn " is not_release_line; this
  // includes "#patch" lines and a bare keyword. Once the keyword and its space match, any fault is
  // malformed, such as a zero, signed, leading-zero or exponent start, or days outside 1 to 30.
  const update_release_line_result kOther = update_release_line_result::not_release_line;
  const update_release_line_result kBad = update_release_line_result::malformed;
  const struct {
    std::string line;
    update_release_line_result result;
  } cases[] = {
      {"# a comment", kOther},
      {"#rollouts c 1 1", kOther},
      {"#withdrawn", kOther},
      {" #withdrawn c", kOther},
      {"#WITHDRAWN c", kOther},
      {"#patch c", kOther},
      {"#withdrawn ", kBad},
      {"#withdrawn c ", kBad},
      {"#withdrawn c d", kBad},
      {"#withdrawn c\r", kBad},
      {"#withdrawn  c", kBad},
      {"#withdrawn ../c", kBad},
      {"#withdrawn lock.tmp", kBad},
      {"#withdrawn patch.x", kBad},
      {"#withdrawn " + std::string(256, 'n'), kBad},
      {"#withdrawn c\tx", kBad},
      {std::string("#withdrawn c\0x", 14), kBad},
      {"#rollout c 1800000000", kBad},
      {"#rollout c 1800000000 3 extra", kBad},
      {"#rollout c  1800000000 3", kBad},
      {"#rollout c 0 3", kBad},
      {"#rollout c 01800000000 3", kBad},
      {"#rollout c -1 3", kBad},
      {"#rollout c +1 3", kBad},
      {"#rollout c 9007199254740993 3", kBad},
      {"#rollout c 99999999999999999999 3", kBad},
      {"#rollout c 18e8 3", kBad},
      {"#rollout c 1800000000 0", kBad},
      {"#rollout c 1800000000 03", kBad},
      {"#rollout c 1800000000 31", kBad},
      {"#rollout ../c 1800000000 3", kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    update_release_line line;
    // A known name shows whether a refused parse wrote to the struct.
    line.name = "untouched";
    EXPECT_EQ(c.result, parse(c.line, &line));
    EXPECT_EQ("untouched", line.name);
  }
}

// What the tool writes reads back as it was; what would not is not
// written.
TEST(UpdateReleaseLineTest, FormatsOnlyWhatReadsBack) {
  update_release_line rollout;
  rollout.kind = update_release_line_kind::rollout;
  rollout.name = "tessel_client_1.098";
  rollout.start = 1800000000;
  rollout.days = 3;
  EXPECT_EQ("#rollout tessel_client_1.098 1800000000 3\n", update_release_line_format(rollout));
  // The kind is left as constructed, and the line still formats as a withdrawal.
  update_release_line withdrawn;
  withdrawn.name = "tessel_client_1.097";
  EXPECT_EQ("#withdrawn tessel_client_1.097\n", update_release_line_format(withdrawn));

  // Each change gives a line the parser would refuse (31 days, a name with a space, days on a
  // withdrawal), so format returns an empty string.
  update_release_line bad = rollout;
  bad.days = 31;
  EXPECT_EQ("", update_release_line_format(bad));
  bad = rollout;
  bad.name = "two words";
  EXPECT_EQ("", update_release_line_format(bad));
  bad = withdrawn;
  bad.days = 3;
  EXPECT_EQ("", update_release_line_format(bad));
}

}  // namespace
