// The processor's state and its receive side: the line reader, the header
// and body states, message completion and the callbacks.

#include "quen_socket/quen_http_data_processor.h"

#include <limits.h>

#include "quen_core/quen_word_match.h"

quen_http_data_processor_oline::quen_http_data_processor_oline()
    : send_expect_continue(0),
      force_http10(0),
      allow_chunked_send(0),
      max_rx_header_bytes(0),
      user_data(nullptr),
      connection_close_callback(nullptr),
      message_received_callback(nullptr),
      content_body_received_callback(nullptr),
      content_data_received_callback(nullptr),
      content_body_get_tx_data_callback(nullptr),
      received_cookies(nullptr),
      outgoing_cookies(nullptr) {
  auth_user[0] = '\0';
  auth_password[0] = '\0';
  cookie_prefix[0] = '\0';
  tx_queue.max_buffers = -1;
  reset();
}

quen_http_data_processor_oline::~quen_http_data_processor_oline() {
  quen_http_free_cookie_list(received_cookies);
  quen_http_free_cookie_list(outgoing_cookies);
}

void quen_http_data_processor_oline::reset() {
  failed = 0;
  discard_input = 0;
  client_mode = 0;
  tx_body_remaining = 0;
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
  tx_chunked = 0;
  rx_in_body = 0;
  rx_body_received = 0;
  rx_header_bytes = 0;
  outgoing_method[0] = '\0';
  clear_line();
  clear_message_header_fields();
  tx_queue.clear();
  quen_http_free_cookie_list(received_cookies);
  quen_http_free_cookie_list(outgoing_cookies);
  received_cookies = nullptr;
  outgoing_cookies = nullptr;
}

void quen_http_data_processor_oline::clear_message_header_fields() {
  http_version_text[0] = '\0';
  http_version = 20;
  expect_continue_received = 0;
  transfer_encoding[0] = '\0';
  content_type_text[0] = '\0';
  content_type = 0;
  status_code = 0;
  reason_phrase[0] = '\0';
  request_method[0] = '\0';
  request_host[0] = '\0';
  request_path[0] = '\0';
  request_args[0] = '\0';
  content_length = -1;
  header_line_count = 0;
  in_header = 0;
  start_line.clear();
  location.clear();
  etag[0] = '\0';
  last_modified[0] = '\0';
  quen_http_clear_content_range(&content_range);
  rx_chunked = 0;
  rx_chunk_state = 0;
  rx_chunk_remaining = 0;
}

void quen_http_data_processor_oline::clear_line() {
  line_buffer.clear();
  line_complete = 0;
  last_char = 0;
}

static bool is_line_end(int c) { return c == '\r' || c == '\n'; }

int quen_http_data_processor_oline::read_line(const char* bytes, int count) {
  int used = 0;
  while (used < count) {
    const char c = bytes[used];
    if (is_line_end(last_char)) {
      // The line ended with the previous byte; this one either pairs with
      // it (CR LF, LF CR) or starts the next line.
      if (is_line_end(c) && c != last_char) ++used;
      line_complete = 1;
      last_char = 0;
      return used;
    }
    ++used;
    last_char = c;
    if (!is_line_end(c)) line_buffer.append_char(c);
  }
  return used;
}

int quen_http_data_processor_oline::process_rx_data_block(const char* bytes, int count) {
  if (!bytes || count < 1) return -1;
  while (count > 0) {
    const int was_discarding = discard_input;
    const int used = process_rx_data_block_internal(bytes, count);
    if (used < 0) return -1;
    if (used == 0 && discard_input && !was_discarding) return 0;
    bytes += used;
    count -= used;
  }
  return 1;
}

int quen_http_data_processor_oline::process_rx_data_block_internal(const char* bytes, int count) {
  if (count < 1 || failed) return -1;
  if (discard_input) return count;
  if (!rx_in_body) return receive_header_data(bytes, count);
  if (rx_chunked) return receive_chunked_body(bytes, count);
  return receive_plain_body(bytes, count);
}

int quen_http_data_processor_oline::receive_header_data(const char* bytes, int count) {
  int result = read_line(bytes, count);
  rx_header_bytes = result > INT_MAX - rx_header_bytes ? INT_MAX : rx_header_bytes + result;
  if (max_rx_header_bytes > 0 && rx_header_bytes > max_rx_header_bytes) {
    clear_line();
    return refuse_header();
  }
  if (!line_complete) return result;
  if (line_buffer.length > 0) {
    result = receive_header_line(result);
  } else if (in_header) {
    result = finish_header(result);
  }
  // An empty line outside a header (before or between messages) is skipped.
  clear_line();
  return result;
}

static void count_line(int* count) {
  if (*count < INT_MAX) ++*count;
}

int quen_http_data_processor_oline::receive_header_line(int consumed) {
  count_line(&header_line_count);
  const int verdict = header_line_parse(line_buffer.text);
  if (verdict == 0) return consumed;
  if (client_mode && verdict == 2) return consumed;  // only this line is lost
  return refuse_header();
}

int quen_http_data_processor_oline::refuse_header() {
  if (client_mode) {
    failed = 1;
    return -1;
  }
  if (!send_response_400_bad_request("Bad Request")) {
    failed = 1;
    return -1;
  }
  close_after_send = 1;
  discard_input = 1;
  return 0;
}

int quen_http_data_processor_oline::finish_header(int consumed) {
  count_line(&header_line_count);
  rx_header_bytes = 0;
  const bool is_response = status_code > 0;
  if (client_mode ? !is_response : status_code != 0) {
    failed = 1;
    return -1;
  }
  if (expecting_content_body()) {
    rx_in_body = 1;
    rx_body_received = 0;
  }
  if (!client_mode && !force_http10 && http_version >= 11 &&
      (expect_continue_received || wordcmp(request_method, "POST") || wordcmp(request_method, "PUT"))) {
    if (!send_response_100_continue()) {
      failed = 1;
      return -1;
    }
  }
  if (!handle_message_header_completion() || failed) {
    failed = 1;
    return -1;
  }
  if (!rx_in_body) return complete_message(consumed);
  in_header = 0;
  return consumed;
}

int quen_http_data_processor_oline::deliver_body_data(const char* bytes, int count) {
  if (!handle_content_body_data(bytes, count) || failed) {
    failed = 1;
    return 0;
  }
  return 1;
}

int quen_http_data_processor_oline::receive_plain_body(const char* bytes, int count) {
  int n = count;
  if (content_length >= 0 && n > content_length - rx_body_received) {
    n = content_length - rx_body_received;
  }
  if (n > 0) {
    if (!deliver_body_data(bytes, n)) return -1;
    // A body that runs to the end of the connection may outgrow an int.
    rx_body_received = n > INT_MAX - rx_body_received ? INT_MAX : rx_body_received + n;
  }
  if (content_length >= 0 && rx_body_received >= content_length) return complete_message(n);
  return n;
}

// Reads the chunk size at the start of line as scanf's "%20x" would:
// optional white space, an optional "0x", then hex digits (at most 20
// characters with the prefix); whatever follows, such as a chunk
// extension, is ignored. 1 with *size set, or 0 when there is no number or
// it does not fit an int.
static int parse_chunk_size(const char* line, int* size) {
  const char* p = line;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  int width = 20;
  bool number = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    width -= 2;
    number = true;
  }
  long long value = 0;
  for (; width > 0; --width, ++p) {
    const int c = *p | 0x20;  // folds A-F to a-f, keeps digits
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
    if (value > INT_MAX) return 0;
    number = true;
  }
  if (!number) return 0;
  *size = static_cast<int>(value);
  return 1;
}

int quen_http_data_processor_oline::receive_chunked_body(const char* bytes, int count) {
  if (rx_chunk_state == 2) {
    const int n = count < rx_chunk_remaining ? count : rx_chunk_remaining;
    if (!deliver_body_data(bytes, n)) return -1;
    rx_chunk_remaining -= n;
    if (rx_chunk_remaining == 0) rx_chunk_state = 3;
    return n;
  }
  const int used = read_line(bytes, count);
  if (!line_complete) {
    // A chunk line is short; one that has filled the buffer never ends.
    if (line_buffer.length < Buffer::kSize - 1) return used;
    clear_line();
    failed = 1;
    return -1;
  }
  int size = 0;
  const bool size_line = rx_chunk_state == 1;
  const bool good = size_line ? line_buffer.length > 0 && parse_chunk_size(line_buffer.text, &size)
                              : line_buffer.length == 0;
  clear_line();
  if (!good) {
    failed = 1;
    return -1;
  }
  if (!size_line) {
    rx_chunk_state = 1;
    return used;
  }
  if (size == 0) return complete_message(used);
  rx_chunk_remaining = size;
  rx_chunk_state = 2;
  return used;
}

int quen_http_data_processor_oline::complete_message(int consumed) {
  in_header = 0;
  rx_in_body = 0;
  if (!handle_content_body_completion() || failed) {
    failed = 1;
    return -1;
  }
  if (close_after_response && (status_code < 100 || status_code > 199)) {
    run_connection_close_callback();
  }
  clear_line();
  return consumed;
}

void quen_http_data_processor_oline::indicate_connection_closed() {
  if (failed) return;
  if (tx_body_remaining == 0 && tx_chunked) queue_last_chunk();
  // Only a body that runs to the end of the connection ends with it; a
  // fixed-length or chunked body cut short is not complete.
  const bool ends_with_connection = !rx_chunked && content_length < 0;
  if (rx_in_body && ends_with_connection && rx_body_received > 0) {
    rx_in_body = 0;
    handle_content_body_completion();
    in_header = 0;
  }
}

int quen_http_data_processor_oline::handle_message_header_completion() {
  return message_received_callback ? message_received_callback(this, user_data) : 0;
}

int quen_http_data_processor_oline::handle_content_body_completion() {
  return content_body_received_callback ? content_body_received_callback(this, user_data) : 0;
}

int quen_http_data_processor_oline::handle_content_body_data(const char* bytes, int count) {
  return content_data_received_callback ? content_data_received_callback(this, user_data, bytes, count)
                                        : 0;
}

void quen_http_data_processor_oline::run_connection_close_callback() {
  if (connection_close_callback) connection_close_callback(this, user_data);
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
  in_header = 0;
}
