// The processor's server side: request lines and the responses.

#include <string.h>
#include <strings.h>

#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_data_processor.h"
#include "quen_socket/quen_http_text.h"

// Splits the request line into method, target and version, and returns 0 when it has fewer than
// three words. The whole line is kept in start_line, and the method is stored even on that
// failure.
int quen_http_data_processor_oline::parse_request_args(const char* line) {
  start_line.clear();
  start_line.append(line);
  const char* method = quen_http_first_word(line);
  if (!method) return 0;
  quen_http_copy_word(request_method, sizeof request_method, method);
  const char* uri = next_arg(method);
  const char* version = uri ? next_arg(uri) : nullptr;
  if (!version) return 0;

  while (*uri == '/') ++uri;
  const char* end = uri;
  while (!quen_ends_word(*end) && *end != '?') ++end;
  if (*end == '?') {
    quen_http_copy_span(request_args, sizeof request_args, end + 1, quen_http_word_end(end + 1));
  }
  // An absolute URI: scheme "://" host, then "/" path.
  const char* scheme_end = nullptr;
  for (const char* p = uri; p + 3 < end; ++p) {
    if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
      scheme_end = p + 3;
      break;
    }
  }
  if (scheme_end) {
    const char* host_end = scheme_end;
    while (host_end < end && *host_end != '/') ++host_end;
    quen_http_copy_span(request_host, sizeof request_host, scheme_end, host_end);
    // The path is stored without its leading '/'. With no '/' after the host, request_path is not
    // written.
    if (host_end < end) quen_http_copy_span(request_path, sizeof request_path, host_end + 1, end);
  } else {
    quen_http_copy_span(request_path, sizeof request_path, uri, end);
  }

  quen_http_copy_word(http_version_text, sizeof http_version_text, version);
  // print_global_header_fields compares this number with 11 to choose framing and closing.
  http_version = try_extract_http_version_number(http_version_text);
  return 1;
}

// Queues a status line, Content-Type and the common header fields, then pumps the body. The answer
// to a HEAD request keeps its length header but sends no body bytes.
int quen_http_data_processor_oline::send_response(int status, int content_type_index, int body_length,
                                                  const char* reason) {
  if (previous_message_incomplete_fail_check("send_response")) return 0;
  Buffer header;
  header.append(get_http_version_string());
  header.append(" ");
  quen_http_append_int(header, status);
  header.append(" ");
  quen_http_append_header_text(header, reason);
  header.append("\r\nContent-Type: ");
  header.append(lookup_content_type_string(content_type_index));
  header.append("; charset=utf-8\r\n");
  if (!finish_header_and_queue(header, "send_response", 0, body_length, 1)) return 0;
  tx_body_remaining = strcasecmp(request_method, "HEAD") == 0 ? 0 : body_length;
  return fill_content_body();
}

// Responses sent through here always have Content-Length: 0 and never carry cookies. An empty or
// null reason falls back to default_reason.
int quen_http_data_processor_oline::send_fixed_response(const char* operation, int status, const char* reason,
                                                        const char* default_reason, const char* extra_name,
                                                        const char* extra_value) {
  if (previous_message_incomplete_fail_check(operation)) return 0;
  Buffer header;
  header.append(get_http_version_string());
  header.append(" ");
  quen_http_append_int(header, status);
  header.append(" ");
  quen_http_append_header_text(header, reason && *reason ? reason : default_reason);
  header.append("\r\n");
  if (extra_name) {
    header.append(extra_name);
    quen_http_append_header_text(header, extra_value);
    header.append("\r\n");
  }
  return finish_header_and_queue(header, operation, 0, 0, 0);
}

int quen_http_data_processor_oline::send_response_100_continue() {
  // The reason is always given, so the null fallback is never used.
  return send_fixed_response("send_response_100", 100, "continue", nullptr, nullptr, nullptr);
}

int quen_http_data_processor_oline::send_response_301_moved_permanently(const char* location) {
  return send_fixed_response("send_response_301", 301, "Moved Permanently", nullptr, "Location: ", location);
}

int quen_http_data_processor_oline::send_response_400_bad_request(const char* reason) {
  // Checked before close_requested is touched, so a refused call leaves it unchanged.
  if (previous_message_incomplete_fail_check("send_response_400")) return 0;
  // The connection ends after this answer.
  const int was_requested = close_requested;
  // With close_requested set, print_global_header_fields adds Connection: close and sets
  // close_after_send. The old value is restored if the header is refused.
  close_requested = 1;
  if (send_fixed_response("send_response_400", 400, reason, "Bad request", nullptr, nullptr)) return 1;
  close_requested = was_requested;
  return 0;
}

int quen_http_data_processor_oline::send_response_413_content_too_large(const char* reason) {
  return send_fixed_response("send_response_413", 413, reason, "Content Body Too Large", nullptr, nullptr);
}

int quen_http_data_processor_oline::send_response_415_bad_content_type(const char* reason) {
  return send_fixed_response("send_response_415", 415, reason, "Content Body in Unsupported Format", nullptr,
                             nullptr);
}

int quen_http_data_processor_oline::send_response_501_unimplemented() {
  return send_fixed_response("send_response_501", 501, "Unimplemented", nullptr, nullptr, nullptr);
}
