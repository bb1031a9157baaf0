// Feeds arbitrary bytes to the HTTP message processor, in client or in
// server mode, cut into blocks of varying sizes, and drains what it has to
// send after each block. The first input byte picks the mode and the
// settings, the second seeds the block sizes (1 to 64 bytes), the third
// picks the header cap. In server mode every complete request is answered
// with a body, so that the send side runs too.
//
// Checked: body bytes never pass the announced length or the current
// chunk; a client sees no interim (1xx) response, no more than one final
// response to its one request and, once a response has ended the
// connection, no further callback.

#include <stddef.h>
#include <stdint.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_socket/quen_http_data_processor.h"

namespace {

struct FuzzOwner {
  int answer_length = 0;
  int tx_left = 0;
  bool connection_ended = false;  // a client's response ended the connection
  int responses = 0;              // final responses a client has seen
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

int on_message(quen_http_data_processor_oline* p, void* user) {
  FuzzOwner* owner = static_cast<FuzzOwner*>(user);
  check(!owner->connection_ended);
  if (p->client_mode) {
    check(p->status_code >= 200 && p->status_code <= 999);
    check(++owner->responses == 1);
  }
  return 1;
}

int on_data(quen_http_data_processor_oline* p, void* user, const char*, int count) {
  check(!static_cast<FuzzOwner*>(user)->connection_ended);
  check(count > 0);
  check(p->rx_in_body == 1);
  if (!p->rx_chunked && p->content_length >= 0) check(count <= p->content_length - p->rx_body_received);
  if (p->rx_chunked) check(count <= p->rx_chunk_remaining);
  return 1;
}

int on_body(quen_http_data_processor_oline* p, void* user) {
  FuzzOwner* owner = static_cast<FuzzOwner*>(user);
  check(!owner->connection_ended);
  check(p->rx_in_body == 0);
  if (p->rx_state == quen_http_data_processor_oline::rx_closed_after_response) owner->connection_ended = true;
  if (!p->client_mode) {
    owner->tx_left = owner->answer_length < 0 ? 3000 : owner->answer_length;
    p->send_response(200, quen_http_content_text_plain, owner->answer_length, "OK");
  }
  return 1;
}

int on_tx_data(quen_http_data_processor_oline*, void* user, char* buffer, int maximum) {
  FuzzOwner* owner = static_cast<FuzzOwner*>(user);
  check(maximum > 0 && maximum <= 8192);
  if (owner->tx_left == 0) return -1;
  const int n = owner->tx_left < maximum ? owner->tx_left : maximum;
  for (int i = 0; i < n; ++i) buffer[i] = 'x';
  owner->tx_left -= n;
  return n;
}

void on_close(quen_http_data_processor_oline*, void*) {}

void drain(quen_http_data_processor_oline& p) {
  char block[4096];
  for (int i = 0; i < 1000 && p.get_tx_data_block(block, sizeof block) > 0; ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  disable_library_code_notify();
  const uint8_t settings = data[0];
  uint32_t sizes = data[1];
  const int header_cap = data[2] < 128 ? 0 : 8 * data[2];
  data += 3;
  size -= 3;

  FuzzOwner owner;
  owner.answer_length = (settings & 0x40) ? -1 : (settings >> 4) * 1000;
  quen_http_data_processor_oline p;
  p.user_data = &owner;
  p.connection_close_callback = on_close;
  p.message_received_callback = on_message;
  p.content_body_received_callback = on_body;
  p.content_data_received_callback = on_data;
  p.content_body_get_tx_data_callback = on_tx_data;
  p.allow_chunked_send = settings & 4;
  p.force_http10 = (settings & 8) != 0;
  p.max_rx_header_bytes = header_cap;
  p.create_outgoing_cookie("id", "1", "example.org", 60, 1);
  if (settings & 1) {
    p.close_requested = (settings & 0x80) != 0;
    if (settings & 2) {
      p.start_http_HEAD("example.org", "/");
    } else {
      p.start_http_GET("example.org", "/file");
    }
    drain(p);
  }

  size_t offset = 0;
  while (offset < size) {
    sizes = sizes * 1103515245u + 12345u;
    const size_t block_size = 1 + ((sizes >> 16) & 63);
    const size_t n = size - offset < block_size ? size - offset : block_size;
    const int result = p.process_rx_data_block(reinterpret_cast<const char*>(data + offset), static_cast<int>(n));
    check(result >= -1 && result <= 1);
    offset += n;
    drain(p);
    if (result < 0) break;
  }
  p.indicate_connection_closed();
  drain(p);
  return 0;
}
