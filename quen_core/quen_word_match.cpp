// Word matching and command options.

#include "quen_core/quen_word_match.h"

#include <string.h>

#include "quen_core/quen_notify.h"
#include "quen_core/quen_string.h"

namespace {

const int kCategoryError = 4;

// Positions compared by wordcmp; longer words never compare equal.
const int kMaxWordCompare = 400;
// Characters compared by is_abbrev; longer words are never abbreviations.
const int kMaxAbbrevCompare = 399;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next candidate of a word-list walk from the candidate at p (the
// second word from p), or null when the list ends.
const char* next_candidate(const char* p) { return next_arg(p); }

// 1 when match(word, candidate) holds for some candidate of list.
template <class Match>
int any_list_word(const char* list, Match match) {
  for (const char* p = list; p; p = next_candidate(p)) {
    if (match(p)) return 1;
  }
  return 0;
}

// 1 when match(word) holds for every word of words.
template <class Match>
int every_word(const char* words, Match match) {
  for (const char* p = words; p; p = next_candidate(p)) {
    if (!match(p)) return 0;
  }
  return 1;
}

// The rest of text after its first word and the blanks after it.
const char* after_first_word(const char* text) {
  while (!quen_ends_word(*text)) ++text;
  while (quen_is_blank(*text)) ++text;
  return text;
}

// check_string_option for an option that starts with '-', abbreviations
// allowed: "-f" names "-force".
int dash_option_abbreviated(const char* text, const char* option) {
  if (text[0] != '-') return 0;
  int i = 1;
  for (; !quen_ends_word(text[i]); ++i) {
    if (fold(text[i]) != fold(option[i])) return 0;
  }
  return i > 1 || option[1] == '\0';
}

// Cuts result right before the last word of text, which starts at last:
// at the TABs and spaces before it, or at its start for a single word.
void cut_before_last_word(Buffer& result, const char* text, const char* last) {
  long cut = last - text;
  while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) --cut;
  // A text longer than the buffer was cut already; never write beyond it.
  if (cut >= Buffer::kSize) return;
  result.text[cut] = '\0';
  result.length = static_cast<int>(cut);
}

// The third way of extract_string_option: the option between other words.
int extract_between(const char* text, Buffer& result, const char* option, int flags) {
  result.append_word(text);
  for (const char* p = after_first_word(text); *p != '\0'; p = after_first_word(p)) {
    if (check_string_option(p, option, flags)) {
      const char* rest = after_first_word(p);
      if (*rest != '\0') {
        result.append(" ");
        result.append(rest);
      }
      return 1;
    }
    result.append(" ");
    result.append_word(p);
  }
  return 0;
}

// Rebuilds list without the words equal to keyword.
void remove_keyword(const char* keyword, const char** list) {
  Buffer kept;
  for (const char* p = *list; p; p = next_candidate(p)) {
    if (quen_ends_word(*p) || wordcmp(p, keyword)) continue;
    if (kept.length > 0) kept.append(" ");
    kept.append_word(p);
  }
  quen_string_free(list);
  if (kept.length > 0) *list = quen_string_dup(kept.text);
}

}  // namespace

int wordcmp(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (int i = 0; i < kMaxWordCompare; ++i) {
    bool a_ends = quen_ends_word(a[i]);
    bool b_ends = quen_ends_word(b[i]);
    if (a_ends || b_ends) return a_ends && b_ends;
    if (fold(a[i]) != fold(b[i])) return 0;
  }
  return 0;
}

int is_abbrev(const char* a, const char* b) {
  if (!a || !b || a[0] == '\0' || fold(a[0]) != fold(b[0])) return 0;
  for (int i = 1;; ++i) {
    if (quen_ends_word(a[i])) return i;
    if (i >= kMaxAbbrevCompare || fold(a[i]) != fold(b[i])) return 0;
  }
}

int is_abbrev(const char* a, const char* b, int min_length) {
  int length = is_abbrev(a, b);
  if (length == 0) return 0;
  if (length >= min_length || min_length <= 0 || quen_ends_word(b[length])) return length;
  return 0;
}

int switch_abbrev(const char* typed, const char* name) {
  if (!typed || !name) return 0;
  if (name[0] == '-') {
    if (typed[0] != '-') return 0;
    while (*typed == '-' && *name == '-') {
      ++typed;
      ++name;
    }
  } else {
    if (typed[0] != '-' || typed[1] == '-') return 0;
    ++typed;
  }
  if (*typed != *name || *typed == '-') return 0;
  if (*typed == '\0') return 1;
  while (*name != '\0' && *typed == *name) {
    ++typed;
    ++name;
  }
  return *typed == '\0' || *typed == ' ';
}

int multiword_wordcmp(const char* word, const char* list) {
  if (!word || !list) return 0;
  return any_list_word(list, [word](const char* candidate) { return wordcmp(word, candidate); });
}

int multiword_insultcmp(const char* word, const char* list) { return multiword_wordcmp(word, list); }

int insultcmp(const char* list, const char* word) { return multiword_wordcmp(word, list); }

int multiword_is_abbrev(const char* word, const char* list, int min_length) {
  if (!word || !list) return 0;
  return any_list_word(list, [word, min_length](const char* candidate) {
    return is_abbrev(word, candidate, min_length) > 0;
  });
}

int insult_abbrev(const char* list, const char* word) { return multiword_is_abbrev(word, list, 0); }

int allword_abbrev(const char* list, const char* words) {
  if (!words) return 1;
  if (!list) return 0;
  return every_word(words, [list](const char* word) { return multiword_is_abbrev(word, list, 0); });
}

int allword_required_insultcmp(const char* list, const char* words) {
  if (!list || !words) return 0;
  return every_word(words, [list](const char* word) { return multiword_wordcmp(word, list); });
}

int check_string_option(const char* text, const char* option, int flags) {
  if (!text || !option) return 0;
  if (option[0] == '-' && text[0] != '\0' && wordcmp(text + 1, option)) return 1;
  if (flags & QUEN_OPTION_ABBREV) {
    if (option[0] == '-') return dash_option_abbreviated(text, option);
    return is_abbrev(text, option) > 0;
  }
  return wordcmp(text, option);
}

int extract_string_option(const char* text, Buffer& result, const char* option, int flags) {
  result.clear();
  if (!text || !option) return 0;
  if ((flags & (QUEN_OPTION_FIRST | QUEN_OPTION_ANYWHERE)) && check_string_option(text, option, flags)) {
    result.append(after_first_word(text));
    return 1;
  }
  if (flags & (QUEN_OPTION_LAST | QUEN_OPTION_ANYWHERE)) {
    const char* last = last_arg(text);
    if (check_string_option(last, option, flags)) {
      result.append(text);
      cut_before_last_word(result, text, last);
      return 1;
    }
  }
  if (flags & QUEN_OPTION_ANYWHERE) return extract_between(text, result, option, flags);
  return 0;
}

const char* extract_string_flag(const char* text, Buffer& result, const char* option, int* found) {
  if (found) *found = 0;
  if (!text || text[0] == '\0') return nullptr;
  if (!extract_string_option(text, result, option, QUEN_OPTION_ANYWHERE | QUEN_OPTION_ABBREV)) return text;
  if (found) *found = 1;
  return result.text[0] != '\0' ? result.text : nullptr;
}

const char* extract_force_flag(const char* text, Buffer& result, int* found) {
  if (extract_string_option(text, result, "force", QUEN_OPTION_LAST)) {
    if (found) *found = 1;
    return result.text;
  }
  return extract_string_flag(text, result, "-force", found);
}

void remove_string_chaff(const char* text, Buffer& result, const char* unwanted) {
  result.append(text);
  if (!unwanted) return;
  Buffer scratch;
  for (const char* word = unwanted; word; word = next_candidate(word)) {
    // Every removal shortens the text, so an empty text ends the loop (an
    // empty unwanted word would otherwise match it forever).
    while (result.text[0] != '\0' && extract_string_option(result.text, scratch, word, QUEN_OPTION_ANYWHERE)) {
      result = scratch;
    }
  }
}

const char* add_remove_keyword_line(const char* keyword, const char** list) {
  if (!list || !keyword) {
    library_code_notify("Error in add_remove_keyword_line(), null dest?", kCategoryError, 0);
    return nullptr;
  }
  if (wordcmp(keyword, "NULL")) {
    if (!*list) return "List is already empty.";
    quen_string_free(list);
    return "List deleted.";
  }
  if (*list && multiword_wordcmp(keyword, *list)) {
    remove_keyword(keyword, list);
    return "Keyword removed.";
  }
  Buffer added;
  added.append_word(keyword);
  if (*list) {
    added.append(" ");
    added.append(*list);
  }
  quen_string_free(list);
  *list = quen_string_dup(added.text);
  return "Keyword added.";
}
