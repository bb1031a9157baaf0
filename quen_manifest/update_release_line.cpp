/*
 * Reads and writes the roll-out and withdrawal lines. update_release_line_parse picks the kind by
 * its mark, splits the rest into blank-separated words with take_words and checks each one with
 * take_name or take_count, filling a local record that reaches *out only when every check passes.
 * update_release_line_format builds the text and parses it back, so it writes only what the parser
 * accepts.
 */
#include "quen_manifest/update_release_line.h"

#include <string.h>

#include <string_view>

#include "quen_manifest/update_file_name.h"

namespace {

// The words of text between single blanks; false when there are not
// exactly count of them, or one is empty.
bool take_words(std::string_view text, std::string_view* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const size_t blank = text.find(' ');
    const bool last = i + 1 == count;
    // Only the last word may run to the end of text, and every other word must end at a blank. For
    // count 3, "a 5 7" gives "a", "5" and "7", while "a 5 7 " fails at the third word, because it
    // still finds a blank.
    if (last != (blank == std::string_view::npos)) return false;
    words[i] = text.substr(0, blank);
    if (words[i].empty()) return false;
    if (!last) text.remove_prefix(blank + 1);
  }
  return true;
}

// A decimal number from 1 to most, without sign or leading zero.
bool take_count(std::string_view word, int64_t most, int64_t* value) {
  if (word.empty() || word.size() > 19 || word[0] == '0') return false;
  int64_t number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // This keeps number * 10 + digit within most without overflowing. With most 30, "30" passes
    // because 3 is not above 30 / 10 = 3, but "31" stops because 3 is above 29 / 10 = 2.
    if (number > (most - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

// A name a manifest entry may have, without blanks or NUL bytes.
bool take_name(std::string_view word, std::string* name) {
  // A NUL is refused first, because c_str would end the name there and the checks below would see
  // only its start.
  if (word.find('\0') != std::string_view::npos) return false;
  std::string text(word);
  if (update_file_name_refusal(text.c_str()) != nullptr || text.find(' ') != std::string::npos) return false;
  *name = text;
  return true;
}

bool starts_with(std::string_view text, const char* mark) { return text.substr(0, strlen(mark)) == mark; }

}  // namespace

update_release_line_result update_release_line_parse(const char* line, size_t length, update_release_line* out) {
  const std::string_view text(line, length);
  update_release_line release;
  std::string_view words[3];
  if (starts_with(text, update_withdrawn_line_mark)) {
    release.kind = update_release_line_kind::withdrawn;
    if (!take_words(text.substr(strlen(update_withdrawn_line_mark)), words, 1) || !take_name(words[0], &release.name)) {
      return update_release_line_result::malformed;
    }
  } else if (starts_with(text, update_rollout_line_mark)) {
    release.kind = update_release_line_kind::rollout;
    int64_t days = 0;
    if (!take_words(text.substr(strlen(update_rollout_line_mark)), words, 3) || !take_name(words[0], &release.name) ||
        !take_count(words[1], update_release_most_start, &release.start) ||
        !take_count(words[2], update_rollout_most_days, &days)) {
      return update_release_line_result::malformed;
    }
    release.days = static_cast<int>(days);
  } else {
    return update_release_line_result::not_release_line;
  }
  *out = release;
  return update_release_line_result::ok;
}

std::string update_release_line_format(const update_release_line& release) {
  std::string line;
  if (release.kind == update_release_line_kind::withdrawn) {
    line = update_withdrawn_line_mark + release.name;
  } else {
    line = update_rollout_line_mark + release.name + " " + std::to_string(release.start) + " " +
           std::to_string(release.days);
  }
  update_release_line read_back;
  // Comparing the read-back fields refuses what the text cannot carry: a withdrawal with a nonzero
  // start or days, a name holding a blank, or a count out of range.
  if (update_release_line_parse(line.data(), line.size(), &read_back) != update_release_line_result::ok ||
      read_back.name != release.name || read_back.start != release.start || read_back.days != release.days) {
    return "";
  }
  return line + "\n";
}
