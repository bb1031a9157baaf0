// The processor's state and its receive side: the state machine that reads
// start lines, header fields, bodies, chunks and trailers, message
// completion and the callbacks.

#include "quen_socket/quen_http_data_processor.h"

#include <limits.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_word_match.h"

// The callbacks and cookie lists are null before reset() runs, because reset() frees both lists
// and must not read indeterminate pointers.
quen_http_data_processor_oline::quen_http_data_processor_oline()
    : send_expect_continue(0),
      force_http10(0),
      allow_chunked_send(0),
      max_rx_header_bytes(0),
      extra_request_lines(nullptr),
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
  // This is set only here; reset() clears the queue but leaves max_buffers alone.
  tx_queue.max_buffers = -1;
  reset();
}

quen_http_data_processor_oline::~quen_http_data_processor_oline() {
  quen_http_free_cookie_list(received_cookies);
  quen_http_free_cookie_list(outgoing_cookies);
}

// Prepares the processor for a new connection: receive state, counters, queued output and both
// cookie lists. The callbacks, user_data, the authentication texts, cookie_prefix and the send
// options are kept.
void quen_http_data_processor_oline::reset() {
  failed = 0;
  set_rx_state(rx_start_line);
  client_mode = 0;
  rx_requests_outstanding = 0;
  tx_body_remaining = 0;
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
  tx_chunked = 0;
  rx_chunk_line_bytes = 0;
  rx_body_received = 0;
  rx_header_bytes = 0;
  outgoing_method[0] = '\0';
  line_buffer.clear();
  clear_message_header_fields();
  tx_queue.clear();
  // The lists are freed before their heads are nulled, so a later reset() or the destructor cannot
  // free them again.
  quen_http_free_cookie_list(received_cookies);
  quen_http_free_cookie_list(outgoing_cookies);
  received_cookies = nullptr;
  outgoing_cookies = nullptr;
}

void quen_http_data_processor_oline::clear_message_header_fields() {
  http_version_text[0] = '\0';
  // finish_header compares http_version with 10 and 11, and this default of 20 passes the test for
  // 11 or more.
  http_version = 20;
  expect_continue_received = 0;
  keep_alive_received = 0;
  transfer_encoding[0] = '\0';
  content_type_text[0] = '\0';
  content_type = 0;
  status_code = 0;
  reason_phrase[0] = '\0';
  request_method[0] = '\0';
  request_host[0] = '\0';
  request_path[0] = '\0';
  request_args[0] = '\0';
  // -1 means no length was given; without chunked coding, finish_header then reads the body to the
  // end of the connection.
  content_length = -1;
  header_line_count = 0;
  start_line.clear();
  location.clear();
  etag[0] = '\0';
  last_modified[0] = '\0';
  retry_after[0] = '\0';
  quen_http_clear_content_range(&content_range);
  rx_chunked = 0;
  rx_chunk_remaining = 0;
}

// The flags follow from the state's position in rx_position, so each range of states must stay
// contiguous if states are added or reordered. It always returns 0, so a byte handler can return a
// state change as its own result.
int quen_http_data_processor_oline::set_rx_state(rx_position state) {
  rx_state = state;
  discard_input = state == rx_discard;
  in_header = state >= rx_field_line_start && state <= rx_header_almost_done;
  rx_in_body = state >= rx_trailer_line_start && state <= rx_chunk_data_almost_done;
  return 0;
}

// The states that take a span of bytes at once; the others read lines.
static bool is_span_state(quen_http_data_processor_oline::rx_position state) {
  // receive_line_bytes stops at the first of these states, so the rest of the block goes to the
  // span readers.
  return state == quen_http_data_processor_oline::rx_body_fixed ||
         state == quen_http_data_processor_oline::rx_body_to_close ||
         state == quen_http_data_processor_oline::rx_chunk_data ||
         state == quen_http_data_processor_oline::rx_closed_after_response ||
         state == quen_http_data_processor_oline::rx_discard;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A chunk size line (size, extension and line end) may not pass this; a
// longer one can only be endless.
static const int kMaxChunkLineBytes = Buffer::kSize - 1;

// Feeds the block through the state machine piece by piece; each internal call uses a run of line
// bytes or a body span. Returns -1 on failure, and 0 when the block turned discarding on because a
// 400 was queued, leaving the rest unread. Returns 1 when all of it was taken.
int quen_http_data_processor_oline::process_rx_data_block(const char* bytes, int count) {
  if (!bytes || count < 1) return -1;
  while (count > 0) {
    const int was_discarding = discard_input;
    const int used = process_rx_data_block_internal(bytes, count);
    if (used < 0) return -1;
    if (discard_input && !was_discarding) return 0;
    bytes += used;
    count -= used;
  }
  return 1;
}

// failed stays set until reset(), so every later block is refused.
int quen_http_data_processor_oline::process_rx_data_block_internal(const char* bytes, int count) {
  if (count < 1 || failed) return -1;
  switch (rx_state) {
    case rx_discard:
    case rx_closed_after_response:
      // Discarded input and the bytes after a response that ends the connection are taken whole
      // without being read.
      return count;
    case rx_body_fixed:
    case rx_body_to_close:
      return receive_plain_body(bytes, count);
    case rx_chunk_data:
      return receive_chunk_data(bytes, count);
    default:
      return receive_line_bytes(bytes, count);
  }
}

// Reads byte by byte until the block ends or a state that takes spans is reached, and returns how
// many bytes it used; the caller hands the rest to the span readers.
int quen_http_data_processor_oline::receive_line_bytes(const char* bytes, int count) {
  int used = 0;
  while (used < count && !is_span_state(rx_state)) {
    const char c = bytes[used++];
    int result;
    // States before rx_trailer_line_start are header states and those up to rx_trailer_almost_done
    // are trailer states; every other state that reaches this loop belongs to the chunk size line.
    if (rx_state <= rx_trailer_almost_done) {
      // The header and the trailer section count against the header cap.
      if (rx_header_bytes < INT_MAX) ++rx_header_bytes;
      if (max_rx_header_bytes > 0 && rx_header_bytes > max_rx_header_bytes) {
        result = refuse_header();
      } else {
        result = rx_state < rx_trailer_line_start ? receive_header_byte(c) : receive_trailer_byte(c);
      }
    } else {
      result = receive_chunk_line_byte(c);
    }
    if (result < 0) return -1;
  }
  return used;
}

int quen_http_data_processor_oline::receive_header_byte(char c) {
  switch (rx_state) {
    case rx_start_line:
      // No byte without an outstanding request can begin a response.
      if (client_mode && rx_requests_outstanding == 0) return fail_connection();
      // A CR waits for its LF, and a bare LF also ends the line.
      if (c == '\r') return set_rx_state(rx_start_line_almost_done);
      if (c == '\n') return take_start_line();
      if (c == '\0') return refuse_header();
      line_buffer.append_char(c);
      return 0;
    case rx_start_line_almost_done:
      return c == '\n' ? take_start_line() : refuse_header();
    case rx_field_line_start:
      return receive_field_line_start(c);
    case rx_field_fold:
      // Blanks after a fold are dropped. The first other byte resumes the field line, which
      // already holds the one space that stands for the fold.
      if (is_blank(c)) return 0;
      set_rx_state(rx_field_line);
      return receive_header_byte(c);
    case rx_field_line:
      if (c == '\r') return set_rx_state(rx_field_line_almost_done);
      if (c == '\n') return set_rx_state(rx_field_line_start);
      if (c == '\0') return refuse_header();
      line_buffer.append_char(c);
      return 0;
    case rx_field_line_almost_done:
      if (c != '\n') return refuse_header();
      return set_rx_state(rx_field_line_start);
    default:  // rx_header_almost_done
      return c == '\n' ? finish_header() : refuse_header();
  }
}

// A field line is parsed only once the first byte of the next line shows that it is not continued.
// Example: "A: 1" LF, then SP "x" LF, is taken as "A: 1 x".
int quen_http_data_processor_oline::receive_field_line_start(char c) {
  if (is_blank(c)) {
    // Only a field line can be continued, not the start line.
    if (line_buffer.length == 0) return refuse_header();
    line_buffer.append_char(' ');
    return set_rx_state(rx_field_fold);
  }
  if (line_buffer.length > 0) {
    const int taken = take_field_line();
    // take_field_line may have refused the header and switched to rx_discard; this byte then does
    // not start a new line.
    if (taken < 0 || rx_state != rx_field_line_start) return taken;
  }
  if (c == '\r') return set_rx_state(rx_header_almost_done);
  // An empty line ends the header.
  if (c == '\n') return finish_header();
  if (c == '\0') return refuse_header();
  line_buffer.append_char(c);
  return set_rx_state(rx_field_line);
}

int quen_http_data_processor_oline::take_start_line() {
  if (line_buffer.length == 0) {
    // An empty line before a message is skipped.
    return set_rx_state(rx_start_line);
  }
  // Any nonzero verdict from header_line_parse refuses the start line.
  const int verdict = header_line_parse(line_buffer.text);
  line_buffer.clear();
  if (verdict != 0) return refuse_header();
  return set_rx_state(rx_field_line_start);
}

static void count_line(int* count) {
  if (*count < INT_MAX) ++*count;
}

// Each field line is counted here, and the empty line that ends the header is counted in
// finish_header; the count stops at INT_MAX.
int quen_http_data_processor_oline::take_field_line() {
  count_line(&header_line_count);
  // The fields of an interim response are dropped with it.
  const bool interim = client_mode && status_code >= 100 && status_code <= 199;
  const int verdict = interim ? 0 : header_line_parse(line_buffer.text);
  line_buffer.clear();
  if (verdict == 0) return 0;
  // With a verdict of 2 a client loses only this field line, while a server refuses the whole
  // message.
  if (client_mode && verdict == 2) return 0;  // only this line is lost
  return refuse_header();
}

// A server answers a bad header with 400, closes after sending it and discards the rest of the
// connection's input. A client, or a server whose 400 could not be queued, fails for good.
int quen_http_data_processor_oline::refuse_header() {
  line_buffer.clear();
  if (client_mode || !send_response_400_bad_request("Bad Request")) {
    failed = 1;
    return -1;
  }
  close_after_send = 1;
  return set_rx_state(rx_discard);
}

int quen_http_data_processor_oline::fail_connection() {
  failed = 1;
  return -1;
}

// Runs on the empty line that ends a header. It checks the start line against the mode, skips
// interim responses, settles the body framing, sends 100 Continue when due and reports the header;
// a message without a body is completed here.
int quen_http_data_processor_oline::finish_header() {
  count_line(&header_line_count);
  rx_header_bytes = 0;
  // A client needs a positive status code and a server needs none, so a status line sent to a
  // server fails the connection.
  if (client_mode ? status_code <= 0 : status_code != 0) return fail_connection();
  if (client_mode && status_code <= 199) {
    // Switching protocols is never asked for; any other 1xx is interim.
    if (status_code == 101) return fail_connection();
    // An interim response is dropped, and the next start line is read for the same outstanding
    // request.
    return set_rx_state(rx_start_line);
  }
  // A response at http_version 10 or lower without keep-alive ends the connection after its body.
  if (client_mode && http_version <= 10 && !keep_alive_received) close_after_response = 1;
  if (!take_transfer_codings()) return refuse_header();
  // A body of length 0 is complete with its header.
  const bool has_body = expecting_content_body() && (rx_chunked || content_length != 0);
  if (has_body) {
    rx_body_received = 0;
    rx_chunk_line_bytes = 0;
    // Chunked coding wins over a length; with neither, the body runs to the end of the connection.
    set_rx_state(rx_chunked ? rx_chunk_size_start : content_length >= 0 ? rx_body_fixed : rx_body_to_close);
  }
  // A server sends 100 Continue at http_version 11 or more when the request asked for it, and also
  // for every POST or PUT, unless force_http10 is set.
  if (!client_mode && !force_http10 && http_version >= 11 &&
      (expect_continue_received || wordcmp(request_method, "POST") || wordcmp(request_method, "PUT"))) {
    if (!send_response_100_continue()) return fail_connection();
  }
  // handle_message_header_completion gives 0 when no callback is set too, and 0 fails the
  // connection here, as does a callback that sets failed.
  if (!handle_message_header_completion() || failed) return fail_connection();
  // Returns 0 while a body is still expected; otherwise the message is complete now.
  return has_body ? 0 : complete_message();
}

int quen_http_data_processor_oline::deliver_body_data(const char* bytes, int count) {
  if (!handle_content_body_data(bytes, count) || failed) return fail_connection();
  return 0;
}

// A fixed-length body takes at most what it still lacks and leaves the rest of the block for the
// next message. A body read to the end of the connection takes everything. Example: content_length
// 100 with 90 received and a block of 30 delivers 10 and completes, leaving 20.
int quen_http_data_processor_oline::receive_plain_body(const char* bytes, int count) {
  const bool fixed = rx_state == rx_body_fixed;
  int n = count;
  if (fixed && n > content_length - rx_body_received) n = content_length - rx_body_received;
  if (deliver_body_data(bytes, n) < 0) return -1;
  // A body that runs to the end of the connection may outgrow an int.
  rx_body_received = n > INT_MAX - rx_body_received ? INT_MAX : rx_body_received + n;
  if (fixed && rx_body_received >= content_length && complete_message() < 0) return -1;
  return n;
}

// Delivers no more than the rest of the current chunk; at 0 the line end after the chunk data is
// read as a line.
int quen_http_data_processor_oline::receive_chunk_data(const char* bytes, int count) {
  const int n = count < rx_chunk_remaining ? count : rx_chunk_remaining;
  if (deliver_body_data(bytes, n) < 0) return -1;
  rx_chunk_remaining -= n;
  if (rx_chunk_remaining == 0) set_rx_state(rx_chunk_data_end);
  return n;
}


int quen_http_data_processor_oline::receive_chunk_line_byte(char c) {
  switch (rx_state) {
    case rx_chunk_size_start: {
      // A size line must begin with a hex digit, and that digit starts the size.
      const int digit = quen_hex_digit_value(static_cast<unsigned char>(c));
      if (digit < 0) return fail_connection();
      rx_chunk_remaining = digit;
      rx_chunk_line_bytes = 1;
      return set_rx_state(rx_chunk_size);
    }
    case rx_chunk_size:
    case rx_chunk_extension: {
      // rx_chunk_line_bytes counts the whole size line with its extension, so any line longer than
      // kMaxChunkLineBytes fails.
      if (++rx_chunk_line_bytes > kMaxChunkLineBytes) return fail_connection();
      if (c == '\r') return set_rx_state(rx_chunk_size_almost_done);
      if (c == '\n') return end_chunk_size_line();
      if (rx_state == rx_chunk_extension) return 0;
      const int digit = quen_hex_digit_value(static_cast<unsigned char>(c));
      if (digit >= 0) {
        // The check comes before the multiplication. Example: rx_chunk_remaining 0x7FFFFFF with
        // digit 15 passes, since (INT_MAX - 15) / 16 is 0x7FFFFFF, and gives INT_MAX; any further
        // digit fails.
        if (rx_chunk_remaining > (INT_MAX - digit) / 16) return fail_connection();
        rx_chunk_remaining = rx_chunk_remaining * 16 + digit;
        return 0;
      }
      // A ';' or a blank ends the size, and the bytes after it up to the line end are skipped as
      // extension.
      if (c != ';' && !is_blank(c)) return fail_connection();
      return set_rx_state(rx_chunk_extension);
    }
    case rx_chunk_size_almost_done:
      return c == '\n' ? end_chunk_size_line() : fail_connection();
    case rx_chunk_data_end:
      if (c == '\r') return set_rx_state(rx_chunk_data_almost_done);
      // The chunk data must be followed by CRLF or a bare LF before the next size line.
      [[fallthrough]];
    default:  // rx_chunk_data_almost_done
      if (c != '\n') return fail_connection();
      return set_rx_state(rx_chunk_size_start);
  }
}

// Size 0 marks the last chunk, and trailer lines follow it.
int quen_http_data_processor_oline::end_chunk_size_line() {
  if (rx_chunk_remaining > 0) return set_rx_state(rx_chunk_data);
  // The last chunk: its trailer section is counted as a header is.
  rx_header_bytes = 0;
  return set_rx_state(rx_trailer_line_start);
}

// Trailer lines are skipped unread. An empty line completes the message, and any byte other than
// CR or LF at the start of a line begins a trailer line.
int quen_http_data_processor_oline::receive_trailer_byte(char c) {
  switch (rx_state) {
    case rx_trailer_line_start:
      if (c == '\r') return set_rx_state(rx_trailer_almost_done);
      if (c == '\n') return complete_message();
      return set_rx_state(rx_trailer_line);
    case rx_trailer_line:
      if (c == '\r') return set_rx_state(rx_trailer_line_almost_done);
      if (c == '\n') return set_rx_state(rx_trailer_line_start);
      return 0;
    case rx_trailer_line_almost_done:
      if (c != '\n') return fail_connection();
      return set_rx_state(rx_trailer_line_start);
    default:  // rx_trailer_almost_done
      return c == '\n' ? complete_message() : fail_connection();
  }
}

// The state for the next message, or the closed state, is set before the completion callback runs,
// so the callback already sees it.
int quen_http_data_processor_oline::complete_message() {
  // Bytes after a response that ends the connection are no second response.
  const bool ends_connection = client_mode && (close_after_response || rx_state == rx_body_to_close);
  set_rx_state(ends_connection ? rx_closed_after_response : rx_start_line);
  // Each complete response answers one outstanding request, and the count never goes below 0.
  if (client_mode && rx_requests_outstanding > 0) --rx_requests_outstanding;
  rx_header_bytes = 0;
  if (!handle_content_body_completion() || failed) return fail_connection();
  // run_connection_close_callback clears close_after_response and the other close flags after it
  // runs.
  if (close_after_response) run_connection_close_callback();
  return 0;
}

// Called when the connection closes; a processor that has failed does nothing more.
void quen_http_data_processor_oline::indicate_connection_closed() {
  if (failed) return;
  // With no send body bytes left and chunked sending on, the last chunk is queued.
  if (tx_body_remaining == 0 && tx_chunked) queue_last_chunk();
  // Only a body that runs to the end of the connection ends with it; a
  // fixed-length or chunked body cut short is not complete.
  if (rx_state == rx_body_to_close) complete_message();
}

// The handle_ methods give the callback's result, or 0 when none is set, and their callers treat 0
// as failure.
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

// The three close flags are cleared after the callback has run.
void quen_http_data_processor_oline::run_connection_close_callback() {
  if (connection_close_callback) connection_close_callback(this, user_data);
  close_after_send = 0;
  close_after_response = 0;
  close_requested = 0;
}
