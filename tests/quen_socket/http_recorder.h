// A test owner for the HTTP message processor: records every callback as
// an event and serves the outgoing body from a string.
//
// Events: "header <status>", "data <bytes>" (consecutive data callbacks
// merge into one event, so that the split of the input does not show),
// "body", "close".

#ifndef TESTS_QUEN_SOCKET_HTTP_RECORDER_H
#define TESTS_QUEN_SOCKET_HTTP_RECORDER_H

#include <string>
#include <vector>

#include "quen_socket/quen_http_data_processor.h"

namespace quen_test {

// Makes owner the owner of processor, with its static functions on_close,
// on_message, on_body, on_data and on_tx_data as the five callbacks.
template <class T>
void install_http_callbacks(quen_http_data_processor<T>& processor, T* owner) {
  processor.set_owner(owner);
  processor.template set_connection_close_callback<&T::on_close>();
  processor.template set_message_received_callback<&T::on_message>();
  processor.template set_content_body_received_callback<&T::on_body>();
  processor.template set_content_data_received_callback<&T::on_data>();
  processor.template set_content_body_get_tx_data_callback<&T::on_tx_data>();
}

struct HttpRecorder {
  typedef quen_http_data_processor<HttpRecorder> Processor;

  Processor processor;
  std::vector<std::string> events;
  // Results of the callbacks.
  int message_result = 1;
  int data_result = 1;
  int body_result = 1;
  // The outgoing body: handed out in pieces of at most tx_piece bytes, then
  // tx_end (-1: the end of the data; 0: nothing ready yet).
  std::string tx_body;
  size_t tx_sent = 0;
  int tx_piece = 8192;
  int tx_end = -1;

  HttpRecorder() { install_http_callbacks(processor, this); }

  // Feeds text as one block: the processor's result.
  int feed(const std::string& text) { return processor.process_rx_data_block(text.data(), static_cast<int>(text.size())); }

  // Everything the processor has to send now.
  std::string drain() {
    std::string out;
    char block[100];
    int n;
    while ((n = processor.get_tx_data_block(block, sizeof block)) > 0) out.append(block, n);
    return out;
  }

  static void on_close(Processor*, HttpRecorder* r) { r->events.push_back("close"); }
  static int on_message(Processor* p, HttpRecorder* r) {
    r->events.push_back("header " + std::to_string(p->status_code));
    return r->message_result;
  }
  static int on_body(Processor*, HttpRecorder* r) {
    r->events.push_back("body");
    return r->body_result;
  }
  static int on_data(Processor*, HttpRecorder* r, const char* bytes, int count) {
    if (r->events.empty() || r->events.back().compare(0, 5, "data ") != 0) r->events.push_back("data ");
    r->events.back().append(bytes, count);
    return r->data_result;
  }
  static int on_tx_data(Processor*, HttpRecorder* r, char* buffer, int maximum) {
    size_t n = r->tx_body.size() - r->tx_sent;
    if (n == 0) return r->tx_end;
    if (n > static_cast<size_t>(maximum)) n = maximum;
    if (n > static_cast<size_t>(r->tx_piece)) n = r->tx_piece;
    r->tx_body.copy(buffer, n, r->tx_sent);
    r->tx_sent += n;
    return static_cast<int>(n);
  }
};

}  // namespace quen_test

#endif  // TESTS_QUEN_SOCKET_HTTP_RECORDER_H
