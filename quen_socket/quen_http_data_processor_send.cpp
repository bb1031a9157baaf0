// The processor's send side: requests, the header lines every message
// carries, the outgoing body and the send queue.

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_base64.h"
#include "quen_core/quen_text_escape.h"
#include "quen_socket/quen_http_data_processor.h"
#include "quen_socket/quen_http_text.h"

// The most body bytes asked of the tx callback in one call. It is also the size of the stack block
// in fill_content_body.
static const int kTxBlock = 8192;

// The version written on request and status lines. force_http10 wins over anything learned from
// the peer.
const char* quen_http_data_processor_oline::get_http_version_string() {
  return force_http10 ? "HTTP/1.0" : "HTTP/1.1";
}

// Returns 1 to refuse a new message. A closing or failed connection is refused silently. An
// unfinished body, including a negative tx_body_remaining (length unknown and not yet ended), is
// also refused, with a message.
int quen_http_data_processor_oline::previous_message_incomplete_fail_check(const char* operation) {
  if (close_after_response || failed) return 1;
  if (tx_body_remaining == 0) return 0;
  quen_http_notify("Error in quen_http_data_processor_oline, attempt to '", operation,
                   "' without completing previous message.", 2);
  return 1;
}

// body_length 0 makes the header say Content-Length: 0.
int quen_http_data_processor_oline::start_http_GET(const char* host, const char* path) {
  return start_request("GET", host, path, 0, 0, nullptr);
}

// The range is open-ended: for example, first_byte 1000 gives "Range: bytes=1000-". If-Range is
// sent only for a non-empty validator.
int quen_http_data_processor_oline::start_http_ranged_GET(const char* host, const char* path, int first_byte,
                                                          const char* validator) {
  Buffer lines;
  lines.append("Range: bytes=");
  quen_http_append_int(lines, first_byte);
  lines.append("-\r\n");
  if (validator && *validator) {
    lines.append("If-Range: ");
    quen_http_append_header_text(lines, validator);
    lines.append("\r\n");
  }
  // lines lives until this function returns, which covers the whole of start_request's use of its
  // text.
  return start_request("GET", host, path, 0, 0, lines.text);
}

int quen_http_data_processor_oline::start_http_HEAD(const char* host, const char* path) {
  return start_request("HEAD", host, path, 0, 0, nullptr);
}

// A negative body_length means a body of unknown length. The result is that of fill_content_body,
// so a 0 can come after the header has already been queued.
int quen_http_data_processor_oline::start_http_POST(const char* host, const char* path, int content_type_index,
                                                     int body_length) {
  if (!start_request("POST", host, path, content_type_index, body_length, nullptr)) return 0;
  tx_body_remaining = body_length;
  return fill_content_body();
}

int quen_http_data_processor_oline::start_request(const char* method, const char* host, const char* path,
                                                  int content_type_index, int body_length,
                                                  const char* extra_lines) {
  char operation[32];
  // The name used in messages, such as "start_http_GET". snprintf cuts it to the 32 bytes.
  snprintf(operation, sizeof operation, "start_http_%s", method);
  if (previous_message_incomplete_fail_check(operation)) return 0;
  if (!path || !*path) path = "/";
  Buffer header;
  header.append(method);
  header.append(" ");
  // The path is escaped for use as a request target before it goes on the request line.
  quen_append_escaped(path, quen_escape_for::request_target, &header);
  header.append(" ");
  header.append(get_http_version_string());
  header.append("\r\nHost: ");
  quen_http_append_header_text(header, host);
  header.append("\r\n");
  if (extra_lines) header.append(extra_lines);
  // The processor-wide lines come after the per-call ones, on every request.
  if (extra_request_lines) header.append(extra_request_lines);
  if (strcmp(method, "POST") == 0) {
    header.append("Content-Type: ");
    header.append(lookup_content_type_string(content_type_index));
    header.append("; charset=utf-8\r\n");
  }
  // Method, mode and the count of outstanding requests change only after the header is queued, so
  // a refused header leaves them as they were.
  if (!finish_header_and_queue(header, operation, 1, body_length, 1)) return 0;
  quen_http_copy_text(outgoing_method, sizeof outgoing_method, method);
  client_mode = 1;
  // The count saturates at INT_MAX instead of overflowing.
  if (rx_requests_outstanding < INT_MAX) ++rx_requests_outstanding;
  return 1;
}

int quen_http_data_processor_oline::finish_header_and_queue(Buffer& header, const char* operation, int is_request,
                                                           int body_length, int with_cookies) {
  // print_global_header_fields sets these four flags. Saving them lets a refused header leave the
  // processor as it was before this message.
  const int saved_flags[4] = {tx_chunked, close_after_send, close_after_response, close_requested};
  print_global_header_fields(header, is_request, body_length);
  if (with_cookies) print_outgoing_cookies(header);
  header.append("\r\n");
  // A header that reaches kSize-1 characters is taken as cut, even when it may have fitted
  // exactly.
  if (header.length >= Buffer::kSize - 1) {
    // A cut header would corrupt the stream: refuse the message instead.
    tx_chunked = saved_flags[0];
    close_after_send = saved_flags[1];
    close_after_response = saved_flags[2];
    close_requested = saved_flags[3];
    quen_http_notify("Error in quen_http_data_processor_oline::", operation, "(), header too long.", 2);
    return 0;
  }
  tx_queue.store(header.text);
  return 1;
}

void quen_http_data_processor_oline::print_global_header_fields(Buffer& header, int is_request, int body_length) {
  // Reset for each message so that a chunked body does not carry over.
  tx_chunked = 0;
  if (body_length == 0) {
    header.append("Content-Length: 0\r\n");
  } else if (allow_chunked_send && http_version >= 11 && !force_http10) {
    header.append("Transfer-Encoding: chunked\r\n");
    tx_chunked = 1;
  } else if (body_length > 0) {
    header.append("Content-Length: ");
    quen_http_append_int(header, body_length);
    header.append("\r\n");
  }
  const bool old_peer = http_version < 11 || force_http10;
  if (is_request) {
    // Credentials go out as base64 of "user:password", on requests only, when either part is
    // non-empty.
    if (auth_user[0] || auth_password[0]) {
      Buffer credentials;
      credentials.append(auth_user);
      credentials.append(":");
      credentials.append(auth_password);
      header.append("Authorization: Basic ");
      base64_encode(&header, credentials.text);
      header.append("\r\n");
    }
    header.append("Accept-Encoding: identity\r\n");
    if (send_expect_continue) header.append("Expect: 100-continue\r\n");
    // A request that asks to close ends the connection once its response is read.
    if (close_requested || old_peer) {
      header.append("Connection: close\r\n");
      close_after_response = 1;
    }
  } else if (close_requested || old_peer || body_length < 0) {
    header.append("Connection: close\r\n");
    close_after_send = 1;
  }
}

// The zero-size chunk that ends a chunked body, with no trailer lines.
void quen_http_data_processor_oline::queue_last_chunk() { tx_queue.store("0\r\n\r\n"); }

// Pumps body data into tx_queue until the body is done or the callback returns 0. A 0 returns 1,
// and get_tx_data_block resumes pumping later. A callback result of -1 means the data has ended, a
// value from 1 to wanted means that many bytes, and anything else fails.
int quen_http_data_processor_oline::fill_content_body() {
  while (tx_body_remaining != 0) {
    if (!content_body_get_tx_data_callback) {
      library_code_notify("Error in quen_http_data_processor_oline::fill_content_body(), tx callback function was NULL.",
                          2, 0);
      return 0;
    }
    char block[kTxBlock];
    // With a known remainder, at most that many bytes are asked for: 3000 remaining asks for 3000,
    // and 10000 remaining asks for 8192. An unknown (negative) length always asks for a full
    // block.
    const int wanted = tx_body_remaining > 0 && tx_body_remaining < kTxBlock ? tx_body_remaining : kTxBlock;
    const int got = content_body_get_tx_data_callback(this, user_data, block, wanted);
    if (got == 0) return 1;
    if (got == -1) {
      // The data has ended; only a chunked or unannounced body may end early.
      const bool may_end = tx_chunked || tx_body_remaining < 0;
      if (tx_chunked) queue_last_chunk();
      if (may_end) tx_body_remaining = 0;
      return may_end;
    }
    if (got < -1 || got > wanted) return 0;
    if (tx_chunked) {
      char size_line[16];
      // The chunk size line is in hex: 8192 bytes give "2000\r\n".
      snprintf(size_line, sizeof size_line, "%x\r\n", got);
      tx_queue.store(size_line);
      tx_queue.store(block, got);
      tx_queue.store("\r\n");
    } else {
      tx_queue.store(block, got);
    }
    // A negative remainder is never counted down, so such a body ends only when the callback
    // returns -1.
    if (tx_body_remaining > 0) {
      tx_body_remaining -= got;
      if (tx_body_remaining == 0 && tx_chunked) queue_last_chunk();
    }
  }
  return 1;
}

// Returns the number of bytes copied into buffer, 0 when there is nothing to send, and -1 on bad
// arguments or after failure. Pending body data is pumped first.
int quen_http_data_processor_oline::get_tx_data_block(char* buffer, int size) {
  if (!buffer || size < 1 || failed) return -1;
  if (tx_body_remaining != 0 && !fill_content_body()) return -1;
  // While a received body is being read, the close test below is skipped even if the queue is
  // empty.
  if (rx_in_body || !tx_queue.is_empty()) return tx_queue.read_block(buffer, size);
  // Close only once the last message is out and no received message is
  // half read (a header may arrive in pieces); after a 400 answer, at once.
  if (close_after_send && tx_body_remaining == 0 && (discard_input || !in_header)) {
    run_connection_close_callback();
  }
  // After discard_input, the processor fails once the queue is drained, so later calls return -1.
  if (discard_input) failed = 1;
  return 0;
}
