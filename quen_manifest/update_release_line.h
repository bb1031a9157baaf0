// The manifest lines by which the operators stage a release and withdraw
// one.
//
//   #rollout <name> <start> <days>
//   #withdrawn <name>
//
// A roll-out line says: the manifest entry <name> reaches installations in
// <days> equal steps, one a day from <start> (Unix seconds: the signing
// time of the publication that began the roll-out), each installation
// taking it when its own step has come (quen_updater/release_step.h). A
// withdrawal line says: the operators have withdrawn the release <name>;
// no launcher boots it again. Both begin with update_manifest_comment_mark
// (update_protocol.h), so every launcher that knows nothing of them skips
// them; in a signed manifest they lie after the signature line, which
// signs them with the rest of the text.
//
// Fields are separated by one blank each: the name is one
// update_file_name_refusal takes (update_file_name.h) and holds no blank;
// <start> is a decimal number from 1 to update_release_most_start and
// <days> one from 1 to update_rollout_most_days, both without sign or
// leading zero. Nothing else makes such a line: a line that begins with
// one of the two marks and is anything else is malformed, and a launcher
// then leaves that line out (a later tool may write lines this one does
// not know).
//
// Pure functions; any thread.

#ifndef QUEN_MANIFEST_UPDATE_RELEASE_LINE_H
#define QUEN_MANIFEST_UPDATE_RELEASE_LINE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The first words of the two lines, blank included.
const char update_rollout_line_mark[] = "#rollout ";
const char update_withdrawn_line_mark[] = "#withdrawn ";

// The longest roll-out, in days (one step a day), that the tool writes and
// a launcher reads.
const int update_rollout_most_days = 30;

// The latest start a roll-out line may name (2^53 seconds).
const int64_t update_release_most_start = int64_t{1} << 53;

enum class update_release_line_kind { rollout, withdrawn };

struct update_release_line {
  update_release_line_kind kind = update_release_line_kind::withdrawn;
  std::string name;
  int64_t start = 0;  // a roll-out's; 0 for a withdrawal
  int days = 0;       // a roll-out's; 0 for a withdrawal
};

enum class update_release_line_result {
  ok,                // a roll-out or withdrawal line; *out is filled
  not_release_line,  // beginning with neither mark: another line
  malformed,         // beginning with one, but no such line as above
};

// Reads the length bytes at line (a line without its line end) into *out.
// On ok every field of *out is set; otherwise *out is left as it was.
[[nodiscard]] update_release_line_result update_release_line_parse(const char* line, size_t length,
                                                                   update_release_line* out);

// The text of *release with its line feed; empty when *release holds a
// field update_release_line_parse would not read back as it is.
[[nodiscard]] std::string update_release_line_format(const update_release_line& release);

#endif  // QUEN_MANIFEST_UPDATE_RELEASE_LINE_H
