// The transport-free HTTP/1.x engine.
//
// quen_http_data_processor_oline never touches a socket. Its owner feeds it
// the bytes received from the peer (process_rx_data_block) and asks it for
// the bytes to send (get_tx_data_block). In between the processor parses
// start lines, header lines and bodies (fixed length, chunked, or ended by
// the end of the connection), builds outgoing requests and responses into
// its send queue, and reports events through five callbacks. One object
// serves either side of a connection: it starts in server mode (it expects
// requests, answers a bad header line with 400 and a POST or PUT with 100)
// and switches to client mode when it starts a request.
//
// quen_http_data_processor<T> is the typed front for an owner of type T:
// the same object, with the owner typed T* and the callbacks installed as
// functions that receive the front and the owner.
//
// The receive side is one state machine (rx_state): one named state per
// position in the input, so that a message may arrive cut anywhere, down to
// one byte per block. Lines end with CR LF or a bare LF; a CR that is not
// followed by LF is refused. A header line is taken once the first byte of
// the next line shows that it is not continued: a line that starts with a
// blank continues the previous one (obs-fold) and is joined to it with one
// space. Received body bytes go to the data callback straight from the
// caller's block; only the start line and header lines are assembled (in a
// Buffer, so a line is cut at 5999 characters); chunk lines and trailer
// fields are read in place (trailers are dropped). Outgoing bytes are
// staged in tx_queue and pulled from the send-data callback 8192 bytes at a
// time.
//
// As a client, interim responses (1xx other than 101) are read and dropped:
// the callbacks see only the final response. Only a request sent makes
// room for a response: a byte that arrives when every request sent has had
// its final response fails the connection. After a response that ends the
// connection (its "Connection: close" or that of the request, HTTP/1.0
// without keep-alive, a body ended by the close) every further received
// byte is ignored, until reset. Of the transfer codings only "chunked" is
// undone; a message with any other (gzip...) is refused as a bad header
// is.
//
// Thread safety: none inside. An object belongs to the thread that feeds
// it; callbacks run on that thread, inside the call that triggered them.

#ifndef QUEN_SOCKET_QUEN_HTTP_DATA_PROCESSOR_H
#define QUEN_SOCKET_QUEN_HTTP_DATA_PROCESSOR_H

#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_content_range.h"
#include "quen_socket/quen_http_cookie.h"
#include "quen_socket/quen_socket_data_queue.h"

class quen_http_data_processor_oline;

// The connection is to be closed now.
typedef void (*quen_http_close_callback)(quen_http_data_processor_oline* processor, void* owner);
// A header is complete (0 rejects the message), or a body is complete (0
// fails the connection).
typedef int (*quen_http_event_callback)(quen_http_data_processor_oline* processor, void* owner);
// Body bytes, in order, de-chunked; 0 fails the connection.
typedef int (*quen_http_data_callback)(quen_http_data_processor_oline* processor, void* owner,
                                       const char* bytes, int count);
// Supplies up to maximum outgoing body bytes into buffer: the count (above
// 0), 0 when nothing is ready yet, -1 at the end of the data, below -1 for
// a failure.
typedef int (*quen_http_tx_data_callback)(quen_http_data_processor_oline* processor, void* owner,
                                          char* buffer, int maximum);

// Media type indexes of content_type and of the senders' content-type
// argument; lookup_content_type_string gives their texts.
enum {
  quen_http_content_none = 0,
  quen_http_content_text_plain = 1,
  quen_http_content_text_html = 2,
  quen_http_content_form_urlencoded = 10,
  quen_http_content_xml = 11,
  quen_http_content_rss_xml = 12,
  quen_http_content_json = 13,
  quen_http_content_octet_stream = 14,
  quen_http_content_other = 99,
};

class quen_http_data_processor_oline {
 public:
  // Settings (plain fields, set by the owner before use; reset keeps them).
  int send_expect_continue;  // requests carry "Expect: 100-continue"
  int force_http10;          // speak HTTP/1.0 and close after every message
  int allow_chunked_send;    // bodies may be sent with chunked coding
  // Cap on the bytes of one received header (its lines with their ends,
  // and empty lines before it), and apart on those of the trailer section
  // after a last chunk; 0 for none, the default. A header or trailer that
  // grows past it is refused as a bad header is: the message fails in
  // client mode, a server answers 400.
  int max_rx_header_bytes;
  // Whole header lines (each ending in CR LF) every request carries after
  // its Host line, for example a proxy's credentials; null, the default,
  // for none. Not owned.
  const char* extra_request_lines;

  // Positions of the receive side, in the order the input meets them.
  enum rx_position {
    rx_start_line,              // before (empty lines skipped) or in a start line
    rx_start_line_almost_done,  // a CR ended the start line's text
    rx_field_line_start,        // first byte of a line after the start line or a
                                // field line, which waits in line_buffer
    rx_field_line,              // in a field line
    rx_field_fold,              // in the blanks that continue the previous line
    rx_field_line_almost_done,  // a CR ended a field line's text
    rx_header_almost_done,      // the CR of the header's empty line
    rx_trailer_line_start,      // first byte of a line after the last chunk
    rx_trailer_line,            // in a trailer field line (dropped)
    rx_trailer_line_almost_done,
    rx_trailer_almost_done,     // the CR of the trailer section's empty line
    rx_body_fixed,              // body bytes up to content_length
    rx_body_to_close,           // body bytes up to the end of the connection
    rx_chunk_size_start,        // first hex digit of a chunk size
    rx_chunk_size,              // more hex digits
    rx_chunk_extension,         // after the size, up to the line end
    rx_chunk_size_almost_done,  // a CR ended the chunk size line
    rx_chunk_data,              // rx_chunk_remaining bytes of chunk data
    rx_chunk_data_end,          // the line end after chunk data
    rx_chunk_data_almost_done,  // its CR
    rx_closed_after_response,   // a response ended the connection: bytes ignored
    rx_discard,                 // a 400 answer is pending: bytes swallowed
  };

  // Engine flags.
  int failed;                // fatal error: every later call fails
  rx_position rx_state;      // where the receive side stands
  // Views of rx_state for the send side and owners, set with it:
  int discard_input;         // rx_discard
  int in_header;             // a start line was read, its header goes on
  int rx_in_body;            // in a body (its chunk lines and trailer too)
  int client_mode;           // a request was started; responses expected
  int rx_requests_outstanding;  // requests sent whose final response has
                                // not yet been read whole
  int tx_body_remaining;     // body bytes still to pull; -1 not announced
  int close_after_send;      // close once the send queue has drained
  int close_after_response;  // close when the current response is complete
  int close_requested;       // the next header carries "Connection: close"
  int tx_chunked;            // the current outgoing body is chunked
  int rx_chunked;            // the current incoming body is chunked
  int rx_chunk_remaining;    // bytes left in the current chunk (its size
                             // while the size line is read)
  int rx_chunk_line_bytes;   // bytes of the chunk size line so far
  int rx_body_received;      // body bytes delivered (non-chunked bodies)
  int rx_header_bytes;       // bytes of the header (or trailer) so far

  char outgoing_method[32];  // method of the last request started here
  Buffer line_buffer;        // the start or field line being assembled,
                             // without its end

  // The received message; cleared when its start line arrives.
  char http_version_text[32];
  int http_version;          // 10, 11, 0 below 1.0, 20 other or none
  int expect_continue_received;
  int keep_alive_received;   // "Connection: keep-alive"
  char transfer_encoding[256];  // of every such line, commas and
                                // semicolons made blanks
  char content_type_text[64];
  int content_type;          // media type index; 99 other, 0 absent
  int status_code;           // of a response; 0 for a request or none
  char reason_phrase[256];
  char request_method[32];
  char request_host[256];
  char request_path[256];    // without leading slashes and query
  char request_args[256];    // the query, without its "?"
  int content_length;        // -1 when absent
  int header_line_count;     // lines of the header so far
  Buffer start_line;
  // Response fields for the owner's redirects, ranged requests and
  // retries: each
  // value as sent, or empty (a value too long for its field is dropped,
  // never cut); content_range all -1 when absent or not understood.
  Buffer location;
  char etag[256];
  char last_modified[64];
  char retry_after[64];
  quen_http_content_range content_range;

  // Owner and callbacks: set directly (or through the typed front).
  void* user_data;
  quen_http_close_callback connection_close_callback;
  quen_http_event_callback message_received_callback;
  quen_http_event_callback content_body_received_callback;
  quen_http_data_callback content_data_received_callback;
  quen_http_tx_data_callback content_body_get_tx_data_callback;

  // Credentials and cookies.
  char auth_user[64];
  char auth_password[64];
  char cookie_prefix[32];
  quen_http_cookie* received_cookies;  // owned list
  quen_http_cookie* outgoing_cookies;  // owned list

  quen_socket_data_queue tx_queue;  // every byte still to be sent

  // All flags 0, http_version 20, content_length -1, texts empty, no owner,
  // callbacks or cookies, and an empty queue without a limit.
  quen_http_data_processor_oline();
  // Frees both cookie lists and the queue's buffers.
  ~quen_http_data_processor_oline();
  quen_http_data_processor_oline(const quen_http_data_processor_oline&) = delete;
  quen_http_data_processor_oline& operator=(const quen_http_data_processor_oline&) = delete;

  // Clears the engine flags, the line reader, the received message and the
  // queue, and frees both cookie lists. The owner, the callbacks, the
  // settings, the credentials and the cookie prefix stay.
  void reset();

  // --- Receiving -----------------------------------------------------------

  // Feeds count received bytes (all are consumed). Returns 1; 0 when this
  // block made the processor answer with a 400 response (the rest of the
  // block is dropped, as is every later block, which gives 1, until the
  // answer has been sent); -1 on failure, also for a null block or a count
  // below 1, and forever once failed is set. A bad header, a 101 response,
  // a bad chunk or trailer line and a byte while no request is outstanding
  // fail a client.
  int process_rx_data_block(const char* bytes, int count);

  // One step of process_rx_data_block: the number of bytes consumed (above
  // 0), or -1 on failure. A step ends where rx_state moves between the line
  // states and the body, discard or closed states.
  int process_rx_data_block_internal(const char* bytes, int count);

  // The owner's report that the connection has ended. A body that runs to
  // the end of the connection is complete now (also when empty); a
  // fixed-length or chunked body that has not ended is not. A chunked
  // outgoing body with nothing left to pull gets its last chunk queued.
  // Does nothing once failed.
  void indicate_connection_closed();

  // Parses one non-empty line of a received header. The first line of a
  // message (in_header 0) is its start line. Returns 0 accepted, 1 fatal
  // (a bad start line or Content-Length), 2 bad line.
  int header_line_parse(const char* line);

  // Parses a status line into start_line, http_version_text, http_version,
  // status_code (three digits, 100 to 999) and reason_phrase (empty when
  // the line ends after the code, with or without a blank). 1, or 0.
  int parse_response_args(const char* line);

  // 10 for "HTTP/1.0", 11 for "HTTP/1.1", 0 for a version below 1.0, 20 for
  // any other version; a token without the "HTTP/" prefix (any case) gives
  // 20 with a warning.
  int try_extract_http_version_number(const char* token);

  // The media type index of a Content-Type value (table of the enum above),
  // or 99. The type ends at ";", a blank or the end; case is ignored.
  int try_extract_content_type_index(const char* value);

  // The text of a media type index; "binary/unknown" for any other index.
  static const char* lookup_content_type_string(int index);

  // 1 when the received header announces a body.
  int expecting_content_body();

  // Clears the fields of the received message.
  void clear_message_header_fields();

  // Each runs its callback and returns its result (0 when it is missing).
  int handle_message_header_completion();
  int handle_content_body_completion();
  int handle_content_body_data(const char* bytes, int count);
  // Runs the connection-close callback (when set) and clears
  // close_after_send, close_after_response and close_requested.
  void run_connection_close_callback();

  // --- Sending -------------------------------------------------------------

  // Copies up to size queued bytes into buffer, pulling body bytes from the
  // send-data callback first. Returns the count (above 0); 0 when nothing is
  // to be sent now: an empty queue after the close condition of the last
  // message runs the connection-close callback here, and after a 400 answer
  // sets failed. -1 for a size below 1, a failed processor or a failing
  // send-data callback.
  int get_tx_data_block(char* buffer, int size);

  // Queue a request for path (null or empty: "/") on host and switch to
  // client mode. Bytes of the path below 0x21, 0x7F and from 0x80 up are
  // written as "%" and two lower-case hex digits. GET and HEAD give 1, or 0
  // when refused (previous_message_incomplete_fail_check, or a header longer
  // than 5999 characters). POST announces body_length (-1: not announced),
  // pulls the body from the send-data callback and gives
  // fill_content_body's result.
  int start_http_GET(const char* host, const char* path);
  // A GET for the bytes from first_byte on: "Range: bytes=<first_byte>-",
  // and "If-Range: <validator>" unless validator is null or empty (CR and
  // LF in it become blanks). 1, or 0 when refused as start_http_GET is.
  int start_http_ranged_GET(const char* host, const char* path, int first_byte, const char* validator);
  int start_http_HEAD(const char* host, const char* path);
  int start_http_POST(const char* host, const char* path, int content_type_index, int body_length);

  // Appends the header lines every message carries: the body length (or
  // chunking), and for a request the credentials, "Accept-Encoding:
  // identity" and "Expect: 100-continue" when set. "Connection: close" is
  // added, and the matching close flag set, when the message ends the
  // connection. Sets tx_chunked.
  void print_global_header_fields(Buffer& header, int is_request, int body_length);

  // Pulls outgoing body bytes from the send-data callback into the queue
  // until tx_body_remaining is 0 or the callback has nothing ready. 1 fine
  // (a chunked body may end before its announced length: the last chunk is
  // queued); 0 when the callback is missing, fails, hands back more than it
  // was asked for, or ends an unchunked body before its announced length.
  int fill_content_body();

  // 0 when a new outgoing message may start; 1 after a failure, after a
  // response that closes the connection, or while the previous outgoing
  // body is unfinished (reported with operation's name).
  int previous_message_incomplete_fail_check(const char* operation);

  // "HTTP/1.0" under force_http10, else "HTTP/1.1".
  const char* get_http_version_string();

  // --- Server side ---------------------------------------------------------

  // Parses a request line into start_line, request_method, request_path,
  // request_host (from an absolute URI), request_args, http_version_text
  // and http_version. 1, or 0 when the method, the URI or the version is
  // missing.
  int parse_request_args(const char* line);

  // Queue a response; each gives 1, or 0 when refused like a request. The
  // reasons, the location and the cookie texts are written with CR and LF
  // turned into blanks.
  // send_response: status, media type, body length (-1: not announced),
  // reason; carries the outgoing cookies; pulls the body (none for a HEAD
  // request) and gives fill_content_body's result.
  int send_response(int status, int content_type_index, int body_length, const char* reason);
  int send_response_100_continue();
  int send_response_301_moved_permanently(const char* location);
  // Closes the connection once sent. Null or empty reason: "Bad request".
  int send_response_400_bad_request(const char* reason);
  // Null or empty reason: "Content Body Too Large".
  int send_response_413_content_too_large(const char* reason);
  // Null or empty reason: "Content Body in Unsupported Format".
  int send_response_415_bad_content_type(const char* reason);
  int send_response_501_unimplemented();

  // --- Cookies and credentials ---------------------------------------------

  // Cookie names match on their first word, ignoring ASCII case.

  // Null empties the prefix; up to 31 characters are taken. 1, or 0 with the
  // prefix unchanged for a longer text.
  int set_cookie_prefix(const char* prefix);
  // Adds an outgoing cookie, or updates value, domain, max-age and secure
  // flag of the one with that name. 1, or 0 when a text did not fit (the
  // field keeps its old or empty text).
  int create_outgoing_cookie(const char* name, const char* value, const char* domain, int max_age,
                             int secure);
  // The same with an empty value, max-age 0 and secure 0, which tells the
  // client to delete the cookie.
  int destroy_outgoing_cookie(const char* name, const char* domain);
  // The value of the first outgoing (received) cookie with that name, or
  // null. Valid until that cookie changes or is freed.
  const char* get_outgoing_cookie_value(const char* name);
  const char* get_received_cookie_value(const char* name);
  // Adds a received cookie, or updates the value of the one with that name.
  // 1, or 0 when a text did not fit or a new name would pass
  // kMaxReceivedCookies (quen_http_cookie.h; that cookie is dropped).
  int create_received_cookie(const char* name, const char* value);
  // Removes and frees the first received cookie with that name, if any.
  void destroy_received_cookie(const char* name);
  // Stores the name=value pairs of a "Cookie:" header value (null: none;
  // none either while a response is read, status_code set), keeping only
  // names that start with cookie_prefix (ASCII case ignored), stored
  // without it. Returns the number of pairs stored.
  int extract_received_cookies(const char* header_value);
  // Appends one "Set-Cookie:" line per outgoing cookie, front to back.
  void print_outgoing_cookies(Buffer& header);

  // Sets the credentials of the "Authorization: Basic" line of every
  // request (none while both are empty; null counts as empty). Each is cut
  // to 63 characters. 1 when both fit; 0 when one was cut (reported without
  // the credential).
  int set_basic_authenticaion_credentials(const char* user, const char* password);

 private:
  // Moves the receive side to state, with its views. 0, for the byte steps
  // to return.
  int set_rx_state(rx_position state);
  // The line states, one byte at a time; the next three take one byte of
  // their part of the input: 0 fine, -1 failed (or 400 queued).
  int receive_line_bytes(const char* bytes, int count);
  int receive_header_byte(char c);
  int receive_chunk_line_byte(char c);
  int receive_trailer_byte(char c);
  // The byte after a line of the header: a continuation, the header's end
  // or the next field line.
  int receive_field_line_start(char c);
  // A start line or field line that has ended: parsed and acted on.
  int take_start_line();
  int take_field_line();
  // A received header that cannot be taken: the message fails (-1) in
  // client mode; a server queues a 400 answer and discards the rest (0).
  int refuse_header();
  // Sets failed: -1.
  int fail_connection();
  int finish_header();
  int end_chunk_size_line();
  int receive_plain_body(const char* bytes, int count);
  int receive_chunk_data(const char* bytes, int count);
  int deliver_body_data(const char* bytes, int count);
  int complete_message();
  int parse_start_line(const char* line);
  int parse_connection_line(const char* line, const char* value);
  int parse_expect_line(const char* line, const char* value);
  // Adds the codings of a Transfer-Encoding line to transfer_encoding.
  int parse_transfer_encoding_line(const char* line, const char* value);
  // Sets rx_chunked from the complete list: 1, or 0 for a list with a
  // coding other than "chunked" (once) and "identity".
  int take_transfer_codings();
  int parse_host_line(const char* line, const char* value);
  // Stores Location, ETag, Last-Modified and Content-Range of a response;
  // 0 (taken or ignored), 2 for a Content-Range not understood.
  int parse_response_field(const char* line, const char* value);
  // extra_lines: whole header lines (each ending in CR LF) placed after
  // the Host line; null for none.
  int start_request(const char* method, const char* host, const char* path, int content_type_index,
                    int body_length, const char* extra_lines);
  // Ends header with the common lines, the cookie lines (when with_cookies)
  // and the empty line, and queues it: 1. A header that does not fit a
  // Buffer is refused (0) and leaves the flags as they were.
  int finish_header_and_queue(Buffer& header, const char* operation, int is_request, int body_length,
                              int with_cookies);
  void queue_last_chunk();
  int send_fixed_response(const char* operation, int status, const char* reason, const char* default_reason,
                          const char* extra_name, const char* extra_value);
};

// The typed front: T is the owner. The callbacks are given as template
// arguments, so that each is called with its own type:
//   processor.set_owner(this);
//   processor.set_message_received_callback<&T::on_message>();
template <class T>
class quen_http_data_processor : public quen_http_data_processor_oline {
 public:
  typedef quen_http_data_processor<T> front;
  typedef void (*close_function)(front* processor, T* owner);
  typedef int (*event_function)(front* processor, T* owner);
  typedef int (*data_function)(front* processor, T* owner, const char* bytes, int count);
  typedef int (*tx_data_function)(front* processor, T* owner, char* buffer, int maximum);

  void set_owner(T* owner) { user_data = owner; }
  T* owner() const { return static_cast<T*>(user_data); }

  template <close_function F>
  void set_connection_close_callback() {
    connection_close_callback = &close_trampoline<F>;
  }
  template <event_function F>
  void set_message_received_callback() {
    message_received_callback = &event_trampoline<F>;
  }
  template <event_function F>
  void set_content_body_received_callback() {
    content_body_received_callback = &event_trampoline<F>;
  }
  template <data_function F>
  void set_content_data_received_callback() {
    content_data_received_callback = &data_trampoline<F>;
  }
  template <tx_data_function F>
  void set_content_body_get_tx_data_callback() {
    content_body_get_tx_data_callback = &tx_data_trampoline<F>;
  }

 private:
  // The engine only ever passes the object itself, so the casts are exact.
  template <close_function F>
  static void close_trampoline(quen_http_data_processor_oline* p, void* owner) {
    F(static_cast<front*>(p), static_cast<T*>(owner));
  }
  template <event_function F>
  static int event_trampoline(quen_http_data_processor_oline* p, void* owner) {
    return F(static_cast<front*>(p), static_cast<T*>(owner));
  }
  template <data_function F>
  static int data_trampoline(quen_http_data_processor_oline* p, void* owner, const char* bytes,
                             int count) {
    return F(static_cast<front*>(p), static_cast<T*>(owner), bytes, count);
  }
  template <tx_data_function F>
  static int tx_data_trampoline(quen_http_data_processor_oline* p, void* owner, char* buffer,
                                int maximum) {
    return F(static_cast<front*>(p), static_cast<T*>(owner), buffer, maximum);
  }
};

#endif  // QUEN_SOCKET_QUEN_HTTP_DATA_PROCESSOR_H
