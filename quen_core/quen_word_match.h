// Word matching and command options.
//
// The core library's vocabulary for command-like text: case-insensitive
// word equality, abbreviations ("n" for "north"), membership of a word in a
// blank-separated word list, command-line style switches, options cut out of
// a command line (the rest of the text being handed back), removal of
// unwanted words, and a toggled keyword list kept in one heap string.
//
// Texts are NUL-terminated byte strings. A word is a run of characters
// other than NUL, TAB, line feed and space. Letter case is folded for the 26
// ASCII letters only; every other byte compares exactly.
//
// Walking a word list: a candidate is compared at the list's current
// position; the next candidate is found by skipping blanks, the word, then
// blanks. The walk starts at the list's first character, so a list that
// begins with blanks never offers its first word (it is skipped together
// with the leading blanks).
//
// Thread safety: no state; any thread may call these functions.

#ifndef QUEN_CORE_QUEN_WORD_MATCH_H
#define QUEN_CORE_QUEN_WORD_MATCH_H

struct Buffer;

// Option flags of check_string_option and extract_string_option.
enum {
  QUEN_OPTION_FIRST = 1,     // the option may be the first word of the text
  QUEN_OPTION_LAST = 2,      // the option may be the last word
  QUEN_OPTION_ANYWHERE = 4,  // the option may be any word
  QUEN_OPTION_ABBREV = 8,    // the option may be abbreviated
};

// Comparisons. A null argument gives 0 unless said otherwise.

// 1 when the first words of a and b are equal ignoring case. Leading
// blanks are not skipped (two texts starting with a blank are equal, as two
// empty words). Words of 400 characters or more never compare equal.
int wordcmp(const char* a, const char* b);

// The length of a's first word when it abbreviates b: the first characters
// of a and b are equal ignoring case (blanks included), and every further
// character of a's word equals b's character at that position ignoring
// case. Otherwise 0. An empty a abbreviates nothing; a word longer than 399
// characters is never an abbreviation.
int is_abbrev(const char* a, const char* b);

// As is_abbrev(a, b), but the abbreviation counts only when its length is at
// least min_length, or min_length is 0 or less, or a's word ends where b's
// word ends (the full word is always accepted).
int is_abbrev(const char* a, const char* b, int min_length);

// 1 when typed abbreviates the command-line switch name. A name with leading
// dashes needs as many leading dashes in typed; a name without needs exactly
// one. Then typed must be a case-sensitive prefix of the rest of the name,
// ended by NUL or a space: "--verb" matches "--verbose", "-v" matches "v"
// and "-verbose", "-" matches only "-".
int switch_abbrev(const char* typed, const char* name);

// 1 when the first word of word equals any word of list.
int multiword_wordcmp(const char* word, const char* list);
int multiword_insultcmp(const char* word, const char* list);
// The same test with the arguments in the other order.
int insultcmp(const char* list, const char* word);

// 1 when word abbreviates any word of list under the rule of the
// three-argument is_abbrev (the result is 1, not the length).
int multiword_is_abbrev(const char* word, const char* list, int min_length);

// 1 when word abbreviates any word of list, with no minimum length.
int insult_abbrev(const char* list, const char* word);

// 1 when every word of words abbreviates some word of list. A null words
// gives 1; a null list (with words given) gives 0.
int allword_abbrev(const char* list, const char* words);

// 1 when every word of words equals some word of list; a null argument
// gives 0.
int allword_required_insultcmp(const char* list, const char* words);

// 1 when the first word of text names option:
// - an option starting with '-' is named by text whose part from its second
//   character on equals the option ("--force" names "-force"), whatever the
//   flags;
// - with QUEN_OPTION_ABBREV, "-f" abbreviates "-force" (case ignored, at
//   least one character after the dash, or both a lone dash), and an option
//   without a dash is named by any abbreviation of it;
// - otherwise the first word must equal the option.
int check_string_option(const char* text, const char* option, int flags);

// Option extraction and editing.

// Looks for option in text where flags allow it: as the first word (FIRST or
// ANYWHERE), as the last word (LAST or ANYWHERE), then between (ANYWHERE).
// When found, returns 1 with result holding the text without the option:
// words before an option found in between are re-joined by single spaces,
// text after it is copied unchanged. Otherwise returns 0 (result then holds
// whatever was assembled). result is emptied first; a null text or option
// gives 0.
int extract_string_option(const char* text, Buffer& result, const char* option, int flags);

// Looks for option anywhere, abbreviations allowed. *found (when given)
// becomes 1 when it is found, else 0. Returns null for a null or empty text;
// text itself when the option is not there; otherwise result's text without
// the option, or null when nothing is left.
const char* extract_string_flag(const char* text, Buffer& result, const char* option, int* found);

// As extract_string_flag for "-force" ("-f", "-FO", "--force" ...), and in
// addition accepts "force" as the exact last word, for which it returns
// result's text even when empty.
const char* extract_force_flag(const char* text, Buffer& result, int* found);

// Appends text to result (not emptied first; "(null)" for a null text) and
// removes from it every occurrence of every word of unwanted (null: none),
// with the re-joining rules of extract_string_option.
void remove_string_chaff(const char* text, Buffer& result, const char* unwanted);

// Toggles keyword's first word in the heap string *list (null for an empty
// list; owned by the caller, allocated with quen_string_dup). A keyword
// "NULL" (any case) deletes the list; a keyword already in the list is
// removed from it; any other is added in front. Returns the message for the
// user ("Keyword added." ...), or null with a report when list or keyword is
// null.
const char* add_remove_keyword_line(const char* keyword, const char** list);

#endif  // QUEN_CORE_QUEN_WORD_MATCH_H
