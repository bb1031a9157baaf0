/*
 * Splits the build's key text at every run of separators and parses each word as one public key.
 * The whole list is refused (-1) on the first key that is overlong, malformed, repeated or one too
 * many.
 */
#include "quen_trust/manifest_trusted_keys.h"

#include <string.h>

namespace {

const char kSeparators[] = "; \t\r\n";

// The longest key text taken: longer words are malformed anyway.
const size_t kKeyTextMost = 64;

}  // namespace

int manifest_trusted_keys_parse(const char* text, manifest_public_key* keys, int most) {
  int count = 0;
  for (;;) {
    text += strspn(text, kSeparators);
    const size_t length = strcspn(text, kSeparators);
    if (length == 0) return count;
    // The count == most test runs only once another word remains, so a text of exactly most keys
    // still parses.
    if (length > kKeyTextMost || count == most) return -1;
    char word[kKeyTextMost + 1];
    memcpy(word, text, length);
    word[length] = '\0';
    if (!manifest_public_key_parse(word, &keys[count])) return -1;
    for (int i = 0; i < count; ++i) {
      // Duplicates are found by comparing raw key bytes, so the same key written in two different
      // ways still counts as repeated.
      if (memcmp(keys[i].raw, keys[count].raw, sizeof keys[i].raw) == 0) return -1;
    }
    ++count;
    text += length;
  }
}
