// The processor's reading of received headers: start lines, the header
// lines it acts on, version and media type tokens, and whether a body
// follows.

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"
#include "quen_socket/quen_http_data_processor.h"
#include "quen_socket/quen_http_text.h"

static const char kParseWarning[] = "Warning in quen_http_data_processor_oline::header_line_parse(), ";

// Reports a bad header line: the warning text, then the line.
static int bad_line(const char* complaint, const char* line, int category, int result) {
  Buffer first;
  first.append(kParseWarning);
  first.append(complaint);
  quen_http_notify(first.text, line, "", category);
  return result;
}

// A Content-Length value: decimal digits that fit an int, then only
// blanks. 1 with *length set, or 0.
static int parse_content_length(const char* value, int* length) {
  // Accumulated in a long long and refused as soon as it passes INT_MAX, so "2147483648" fails.
  long long number = 0;
  const char* p = value;
  for (; quen_is_digit(*p); ++p) {
    number = number * 10 + (*p - '0');
    if (number > INT_MAX) return 0;
  }
  // No digits, or anything but blanks after them, is refused: "12 " gives 12, while "12x" and ""
  // are refused.
  if (p == value || *quen_skip_blanks(p) != '\0') return 0;
  *length = static_cast<int>(number);
  return 1;
}

int quen_http_data_processor_oline::header_line_parse(const char* line) {
  // Until the header has begun, every line is taken as a start line.
  if (!in_header) return parse_start_line(line);
  // value is the text after the field name, or null when there is none.
  const char* value = next_arg(line);
  if (wordcmp(line, "Content-Length:")) {
    int length = -1;
    if (!value || !parse_content_length(value, &length)) {
      return bad_line("got bad content length, line: ", line, 64, 1);
    }
    // Two lengths that disagree leave the message's end unknown.
    if (content_length >= 0 && content_length != length) {
      return bad_line("got a second, different content length, line: ", line, 64, 1);
    }
    // A repeat of the same length is accepted as it is.
    content_length = length;
    return 0;
  }
  if (wordcmp(line, "Content-Type:")) {
    if (!value) return bad_line("got bad content type line: ", line, 64, 2);
    quen_http_copy_text(content_type_text, sizeof content_type_text, value);
    // The whole text is kept, and the index is only for the known media types.
    content_type = try_extract_content_type_index(value);
    return 0;
  }
  if (wordcmp(line, "Connection:")) return parse_connection_line(line, value);
  if (wordcmp(line, "Expect:")) return parse_expect_line(line, value);
  if (wordcmp(line, "Transfer-Encoding:")) return parse_transfer_encoding_line(line, value);
  if (wordcmp(line, "Host:")) return parse_host_line(line, value);
  // Cookie has no return of its own. In a response it falls through to parse_response_field, which
  // matches none of its fields, so the result is 0 either way.
  if (wordcmp(line, "Cookie:")) extract_received_cookies(value);
  // Location, validators, Retry-After and Content-Range are read only once a status line has been
  // parsed.
  if (status_code > 0) return parse_response_field(line, value);
  return 0;
}

// Copies value into field of size bytes when all of it fits; else empties
// the field (a cut validator or address would name something else).
static void copy_whole_or_nothing(char* field, int size, const char* value) {
  // Emptied first, so a value that does not fit leaves nothing rather than a cut copy.
  field[0] = '\0';
  if (value && static_cast<int>(strlen(value)) < size) quen_http_copy_text(field, size, value);
}

int quen_http_data_processor_oline::parse_response_field(const char* line, const char* value) {
  if (wordcmp(line, "Location:")) {
    location.clear();
    // A Location that could not fit whole stays empty.
    if (value && static_cast<int>(strlen(value)) < Buffer::kSize - 1) location.append(value);
  } else if (wordcmp(line, "ETag:")) {
    copy_whole_or_nothing(etag, sizeof etag, value);
  } else if (wordcmp(line, "Last-Modified:")) {
    copy_whole_or_nothing(last_modified, sizeof last_modified, value);
  } else if (wordcmp(line, "Retry-After:")) {
    copy_whole_or_nothing(retry_after, sizeof retry_after, value);
  } else if (wordcmp(line, "Content-Range:")) {
    if (!quen_http_parse_content_range(value, &content_range)) {
      return bad_line("got bad Content-Range: line: ", line, 64, 2);
    }
  }
  return 0;
}

int quen_http_data_processor_oline::parse_start_line(const char* line) {
  // Each start line clears the fields left by the previous message, and the start line itself
  // counts as the header's first line.
  clear_message_header_fields();
  header_line_count = 1;
  // Anything not beginning with "HTTP/" (in any case) is taken as a request line.
  if (strncasecmp(line, "HTTP/", 5) != 0) return parse_request_args(line) ? 0 : 1;
  if (parse_response_args(line)) return 0;
  quen_http_notify("Warning in quen_http_data_processor_oline::header_line_parse(), failed to parse response line '",
                   line, "'.", 64);
  return 1;
}

int quen_http_data_processor_oline::parse_connection_line(const char* line, const char* value) {
  if (!value) return bad_line("got bad Connection: line: ", line, 64, 2);
  Buffer options;
  options.append(value);
  // Commas become blanks, so "close, TE" is walked as the words "close" and "TE".
  quen_http_commas_to_blanks(options.text);
  for (const char* word = quen_http_first_word(options.text); word; word = next_arg(word)) {
    if (wordcmp(word, "close")) {
      // Before a status is known, the message is a request, and close means closing after sending;
      // in a response it means closing after the response.
      if (status_code == 0) {
        close_after_send = 1;
        close_requested = 1;
      } else {
        close_after_response = 1;
      }
    } else if (wordcmp(word, "keep-alive")) {
      keep_alive_received = 1;
    } else if (!wordcmp(word, "te")) {
      // Only reported; the line is still accepted.
      bad_line("got questionable Connection: line: ", line, 128, 0);
    }
  }
  return 0;
}

int quen_http_data_processor_oline::parse_expect_line(const char* line, const char* value) {
  if (value) {
    for (const char* word = value; word; word = next_arg(word)) {
      char expectation[32];
      quen_http_copy_word(expectation, sizeof expectation, word);
      // Parameters are cut off, so "100-continue;x=1" still matches.
      char* parameters = strchr(expectation, ';');
      if (parameters) *parameters = '\0';
      if (wordcmp(expectation, "100-continue")) {
        expect_continue_received = 1;
        return 0;
      }
    }
  }
  // An Expect line without 100-continue is bad as a whole.
  return bad_line("got bad Expect: line: ", line, 64, 2);
}

int quen_http_data_processor_oline::parse_transfer_encoding_line(const char* line, const char* value) {
  if (!value) return bad_line("got bad transfer encoding line: ", line, 64, 2);
  // Several lines make one list, in their order. A list that does not fit
  // the field becomes the one word "(cut)", which no coding matches: a cut
  // list could end in "chunked" where the whole one does not.
  const size_t used = strlen(transfer_encoding);
  // The list is joined with one blank: "gzip" and then "chunked" give "gzip chunked".
  const size_t start = used > 0 ? used + 1 : 0;
  if (start + strlen(value) >= sizeof transfer_encoding) {
    quen_http_copy_text(transfer_encoding, sizeof transfer_encoding, "(cut)");
    return 0;
  }
  if (used > 0) transfer_encoding[used] = ' ';
  quen_http_copy_text(transfer_encoding + start, static_cast<int>(sizeof transfer_encoding - start), value);
  quen_http_commas_to_blanks(transfer_encoding);
  return 0;
}

int quen_http_data_processor_oline::take_transfer_codings() {
  // Only the framing is ours to undo: "chunked", once, and "identity",
  // which is none. Any other coding (gzip...) was never asked for, and a
  // body under it is not understood.
  int chunked = 0;
  for (const char* word = quen_http_first_word(transfer_encoding); word; word = next_arg(word)) {
    if (wordcmp(word, "identity")) continue;
    // A second "chunked", or any other coding, refuses the list: "chunked, identity" sets
    // rx_chunked to 1, while "gzip chunked" is refused.
    if (!wordcmp(word, "chunked") || chunked) {
      quen_http_notify("Warning in quen_http_data_processor_oline::header_line_parse(), refused Transfer-Encoding '",
                       transfer_encoding, "': only chunked is understood.", 64);
      return 0;
    }
    chunked = 1;
  }
  rx_chunked = chunked;
  return 1;
}

int quen_http_data_processor_oline::parse_host_line(const char* line, const char* value) {
  if (!value) {
    quen_http_notify("Warning in quen_http_data_processor_oline::header_line_parse(), got empty host line '", line,
                     "'.", 128);
    return 2;
  }
  // A host taken from an absolute request URI must not be contradicted.
  if (request_host[0] && strcmp(request_host, value) != 0) return 2;
  quen_http_copy_text(request_host, sizeof request_host, value);
  return 0;
}

int quen_http_data_processor_oline::parse_response_args(const char* line) {
  start_line.clear();
  start_line.append(line);
  quen_http_copy_word(http_version_text, sizeof http_version_text, line);
  http_version = try_extract_http_version_number(http_version_text);
  // Three digits, then the end of the line or a blank and the reason.
  const char* status = next_arg(line);
  // The status needs three digits, the first from 1 to 9, followed by the end of the word.
  // "HTTP/1.1 404 Not Found" gives 404 with the reason "Not Found", and "HTTP/1.1 04" is refused.
  if (!status || status[0] < '1' || status[0] > '9' || !quen_is_digit(status[1]) || !quen_is_digit(status[2]) ||
      !quen_ends_word(status[3])) {
    return 0;
  }
  status_code = (status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0');
  const char* reason = next_arg(status);
  if (reason) quen_http_copy_text(reason_phrase, sizeof reason_phrase, reason);
  return 1;
}

int quen_http_data_processor_oline::try_extract_http_version_number(const char* token) {
  if (strncasecmp(token, "HTTP/", 5) != 0) {
    quen_http_notify("Warning in quen_http_data_processor_oline::try_extract_http_version_number(), got bad http version '",
                     token, "'.", 64);
    // Text without "HTTP/" is reported and treated as 20.
    return 20;
  }
  const char* number = token + 5;
  if (wordcmp(number, "1.0")) return 10;
  if (wordcmp(number, "1.1")) return 11;
  // Other versions: 20 when the version is 1 or above, or when it is not a number; 0 below 1.
  // "0.9" gives 0 and "2" gives 20.
  const double version = strtod(number, nullptr);
  if (version <= 0) return 20;
  if (version + 0.000001 < 1) return 0;
  return 20;
}

namespace {
struct media_type {
  int index;
  const char* text;
};
// One table serves both lookups, from text to index and from index to text.
const media_type kMediaTypes[] = {
    {quen_http_content_text_plain, "text/plain"},
    {quen_http_content_text_html, "text/html"},
    {quen_http_content_form_urlencoded, "application/x-www-form-urlencoded"},
    {quen_http_content_xml, "application/xml"},
    {quen_http_content_rss_xml, "application/rss+xml"},
    {quen_http_content_json, "application/json"},
    {quen_http_content_octet_stream, "application/octet-stream"},
};
}  // namespace

int quen_http_data_processor_oline::try_extract_content_type_index(const char* value) {
  size_t length = 0;
  while (value[length] && value[length] != ';' && value[length] != ' ' && value[length] != '\t') ++length;
  for (const media_type& type : kMediaTypes) {
    if (strlen(type.text) == length && strncasecmp(value, type.text, length) == 0) return type.index;
  }
  return quen_http_content_other;
}

const char* quen_http_data_processor_oline::lookup_content_type_string(int index) {
  for (const media_type& type : kMediaTypes) {
    if (type.index == index) return type.text;
  }
  // An index not in the table gives "binary/unknown".
  return "binary/unknown";
}

int quen_http_data_processor_oline::expecting_content_body() {
  if (status_code > 0) {
    // Informational statuses, 204 and 304 never carry a body, and neither does the answer to HEAD.
    if ((status_code >= 100 && status_code <= 199) || status_code == 204 || status_code == 304) return 0;
    if (strcmp(outgoing_method, "HEAD") == 0) return 0;
  }
  // On versions above 1.0, a Transfer-Encoding list without "identity" means a body, whatever the
  // length. A list that contains "identity" falls through to Content-Length.
  if (http_version > 10 && transfer_encoding[0]) {
    bool identity = false;
    for (const char* word = quen_http_first_word(transfer_encoding); word; word = next_arg(word)) {
      if (wordcmp(word, "identity")) identity = true;
    }
    if (!identity) return 1;
  }
  if (content_length > 0) return 1;
  if (content_length == 0) return 0;
  // Without a length, a response is read as having a body and a request as having none.
  return status_code > 0;
}
