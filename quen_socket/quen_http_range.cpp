/*
 * Picks the validator a partly received body keeps for If-Range and judges a response's status and
 * Content-Range against the request for the rest.
 */
#include "quen_socket/quen_http_range.h"

#include <string.h>

const char* quen_http_range_validator(const char* etag, const char* last_modified) {
  // A weak tag gives "" even when last_modified is set; an empty tag falls back to last_modified.
  if (etag && *etag) return strncmp(etag, "W/", 2) == 0 ? "" : etag;
  return last_modified ? last_modified : "";
}

int quen_http_range_validator_usable(const char* validator) {
  if (!validator || !*validator) return 0;
  int count = 0;
  for (const char* c = validator; *c; ++c, ++count) {
    // count reaches 255 only at the 256th character, so 255 pass; a byte from 0x80 up fails one
    // test whether char is signed or not.
    if (*c < 0x20 || *c > 0x7E || count == quen_http_most_validator_chars) return 0;
  }
  return 1;
}

// 1 when range is the rest of the body from asked.offset on, as far as
// the response tells.
static int is_the_rest(const quen_http_content_range& range, int content_length,
                       const quen_http_range_request& asked) {
  // Offset 1000 with "1000-1999/2000" and content_length 1000 continues.
  if (range.first != asked.offset) return 0;
  if (range.length >= 0 && range.last != range.length - 1) return 0;
  if (range.length >= 0 && asked.whole_size >= 0 && range.length != asked.whole_size) return 0;
  return content_length < 0 || content_length == range.last - range.first + 1;
}

quen_http_range_answer quen_http_range_judge(int status, const quen_http_content_range& range, int content_length,
                                             const quen_http_range_request& asked) {
  if (status == 200) return quen_http_range_whole;
  if (status == 416) return quen_http_range_refused;
  if (status != 206) return quen_http_range_unusable;
  return is_the_rest(range, content_length, asked) ? quen_http_range_continues : quen_http_range_refused;
}
