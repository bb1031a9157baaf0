// One blocking HTTP GET, its body delivered into a file or to a callback.
//
// quen_http_downloader glues the name lookup (quen_dns_utils.h), a TCP
// connection (quen_tcp_socket.h; to the first of the host's addresses that
// answers, quen_connect_race.h) and the HTTP engine
// (quen_http_data_processor.h) together in one loop that runs entirely on
// the calling thread. Set it up with set_connection and, for the callback
// mode, data_callback (or set_endpoint in place of set_connection, with a
// server looked up before); then call download once and destroy the
// object.
//
//   File mode (data_callback null): a 200 response opens the destination
//   ("wb", created or truncated) and the body is written into it, each
//   received block with one unbuffered write (a continuing 206 appends,
//   see Ranged requests). Any other answer never touches the file.
//   Callback mode (data_callback set): the body goes to data_callback block
//   by block, in order; a callback result of 0 aborts the download.
//
// The optional start_callback is told, once a response is accepted and
// before its first body byte, where its body begins in the whole (0, or
// the offset of a ranged request the server continues), the whole size
// (-1 when not known) and the response's validator for a later If-Range
// (quen_http_range.h). The optional progress_callback is told (offset,
// total) before the first body bytes and (received, total) after each
// block, received counting from the whole's first byte (the bytes held
// before a ranged request included) and total being the whole size or
// -1.
//
// What each response does:
//   200 (and a 206 that continues a ranged request, below)
//            the body is the download's; it succeeds when the body arrived
//            completely: by its Content-Length, by its last chunk, or, for
//            a body with neither, by the server's orderly close.
//   301, 302, 303, 307, 308 with a Location
//            a redirect: the request goes again, as a GET, to the address
//            the Location names (resolved against the current one,
//            quen_http_location.h), on any host and port, over TLS for an
//            https address (the new host is the name its certificate must
//            carry; a new host is looked up first). At most 5 redirects are
//            followed in one download: the 6th fails it, and so does a
//            loop. A redirect from https to plain http is refused, and so
//            is a Location this client cannot follow (both fail the
//            download with the status named). Each redirect followed is
//            one log line: "Redirected from 'OLD' to 'NEW' (301)." Nothing
//            of a redirect's body reaches the file, the data callback or
//            the progress callback.
//   anything else (a redirect without a Location too)
//            fails the download; the status is logged. An answer that
//            the file is not there (404 or 410) also sets not_found, and
//            is not logged when the owner set not_found_quiet.
// Every failure is logged through library_code_notify and recorded in
// failure (quen_http_failure.h). A host that is a name (not an address
// literal) has each address tried named in the log, with why it was left
// ("Tried address ::1 of 'HOST' at port PORT: the connection was refused
// (no server listens on that port)."), and, when more than one was tried,
// the one connected to ("Connected to 'HOST' at port PORT through address
// 127.0.0.1."); so has a proxy's name.
//
// Retries: within one download call, a connect that failed and a
// connection that broke or was reset before any body byte reached the file
// or the data callback are tried again, after the pauses reach.retry_delay gives
// (1 s, then 3 s: three attempts in all), each pause drawn evenly from 0 to
// twice that (quen_http_jittered_pause_ms, with reach.env's random numbers), each
// announced by one log line naming the reason and the pause. A certificate the server presents and
// this client refuses is not tried again: the same certificate would come
// back. In callback mode with a restart_callback, a connection that broke
// after body bytes is tried again too, once the owner has started over
// (the body then comes again from its first byte). A status other than
// those above, a limit, a response that is not understood and a local
// failure are never tried again; neither is a broken connection after body
// bytes otherwise: the failure (quen_http_failure_connection) goes back to
// the caller, which may ask for the rest.
//
// Patience: with a reach.retry_budget, a 429 or 503 answer that carries a
// Retry-After the client understands (quen_http_retry_after.h) is asked
// again after what it asks for (at least 1 s) plus a random share of up to
// as much again, taken from the budget and announced by one log line; when
// the budget has less left, the download fails with the status, as without
// a budget, and one log line says so. These retries do not count against
// reach.retry_delay's schedule.
//
// Proxies: with reach.proxies set, every address a download asks (each redirect
// too) goes the route proxies->decide gives it (quen_http_proxy.h). Through
// a proxy, plain HTTP is sent to the proxy with the whole address as the
// request target; HTTPS asks the proxy for a tunnel (CONNECT) and speaks TLS
// through it with the server, whose certificate and name are checked as on
// a direct connection (the name is also sent as SNI). The proxy's
// credentials go in "Proxy-Authorization" (to the proxy only: inside the
// CONNECT, or on plain requests); the log names a proxy only as
// http://host:port. The connect to the proxy, the TLS handshake and every
// wait for the proxy's answer to CONNECT have the limits of a direct
// connection (io_timeout_ms, limits, max_header_bytes). A proxy that
// answers 407, 403 or 502 (to CONNECT, or to a plain request) fails the
// download with one log line naming the proxy and the status; a route the
// settings make unusable fails it before any connection, with one line.
//
// Ranged requests: with range.offset N above 0 the GET carries "Range:
// bytes=N-" and, when range.validator is not empty, "If-Range:
// <validator>". Then a 206 that continues at N (quen_http_range_judge) is
// taken in place of a 200: in file mode the destination, which must hold
// at least N bytes, is cut to N bytes and the body appended; the body goes
// on from N as above. A 200 is the whole body from its first byte, as
// without a range (the owner is told 0). A 416, or a 206 of another range,
// fails with quen_http_failure_range: the caller asks again without a
// range.
//
// Limits: every download ends, whatever the server does.
//   io_timeout_ms (5000) bounds the connect, each write (a write that can
//     place nothing in that time fails the download) and each single wait
//     for data, so the thread regains control at least that often;
//   limits (quen_transfer_watch.h) end the response: no byte for
//     limits.idle_ms (30000), fewer than limits.low_speed_bytes (1024) in
//     limits.low_speed_time_ms (60000), or, when limits.total_ms is set
//     (0, none, by default: a large file on a slow line may take long),
//     that long since download was called (redirects and retries
//     included);
//   max_header_bytes (65536) caps the response header, so that endless
//     header lines or an endless header line end it too.
// A download a limit ends is a failed one (the destination is treated as
// after a connection that broke), with one log line naming the limit.
//
// Speed limit: with reach.rate_limit, every read of a response (its header
// and its body) takes no more bytes than the limit grants
// (quen_rate_limit.h), so that all the downloads of a run together keep to
// it; the low-speed limit counts against that speed (quen_transfer_watch.h),
// so a limit never ends a download as too slow.
//
// Caches: with revalidate set, the request (each redirect's too) asks every
// cache on its way, a proxy's or one in front of the server, to check with
// the server before it answers from its store: "Cache-Control: no-cache",
// and "Pragma: no-cache" for caches of HTTP/1.0.
//
// Thread safety: none. An object belongs to the thread that calls
// download (the lookups in set_connection and after a redirect block it
// too); the callbacks run on that thread, inside download. Never call it
// from the GUI thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_DOWNLOADER_H
#define QUEN_SOCKET_QUEN_HTTP_DOWNLOADER_H

#include <stdio.h>

#include <string>

#include "quen_core/quen_env.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_data_processor.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_socket/quen_http_failure.h"
#include "quen_socket/quen_http_range.h"
#include "quen_socket/quen_http_location.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_socket/quen_http_reach.h"
#include "quen_socket/quen_retry_budget.h"
#include "quen_socket/quen_tcp_socket.h"
#include "quen_socket/quen_transfer_watch.h"

// Receives count (at least 1) body bytes; returns 1 to go on, 0 to abort
// the download.
typedef int (*quen_http_download_data_callback)(void* owner, const char* bytes, int count);
// Told the body bytes received so far and the announced length (-1: none).
typedef void (*quen_http_download_progress_callback)(void* owner, int received, int total);
// Told where an accepted response's body begins in the whole, the whole
// size (-1: not known) and the response's validator (never null; empty:
// none); returns 1 to take the body, 0 to abort the download.
typedef int (*quen_http_download_start_callback)(void* owner, int offset, int total, const char* validator);
// Told that the body will come again from its first byte: returns 1 once
// the owner has put away what it received, 0 to give up instead.
typedef int (*quen_http_download_restart_callback)(void* owner);

class quen_http_downloader {
 public:
  typedef quen_http_data_processor<quen_http_downloader> processor;

  int use_ssl;                   // 1 to connect with TLS
  int port;                      // server port, host order
  quen_ip_addresses addresses;   // server addresses from the lookup
  Buffer destination_filename;   // file mode target; empty in callback mode
  FILE* output_file;             // open destination during a body (owned)
  int expected_length;           // size of the whole body, or -1
  int received_length;           // body bytes delivered so far, from the whole's start
  // Why the last download failed (quen_http_failure.h); none after one
  // that succeeded.
  quen_http_failure failure;
  quen_tcp_socket connection;

  // Set by the owner after construction; the callbacks get callback_owner
  // as their first argument.
  quen_http_download_data_callback data_callback;
  quen_http_download_progress_callback progress_callback;
  quen_http_download_start_callback start_callback;
  void* callback_owner;
  // The part of the body to ask for (see above); after construction the
  // whole: offset 0, no validator, whole_size -1. The validator is the
  // owner's and must outlive download.
  quen_http_range_request range;
  // Callback mode only, may stay null: lets a connection that broke after
  // body bytes be tried again (see Retries above).
  quen_http_download_restart_callback restart_callback;
  // The retry schedule, the world the pauses are waited in, the proxies
  // (see Proxies above) and the patience budget (see Patience above);
  // after construction quen_http_retry_delay_ms, the system's world, no
  // proxy and no budget (quen_http_reach.h). Set before set_connection or
  // set_endpoint: a server reached through a proxy is not looked up here.
  // What it points to is not owned and must outlive download.
  quen_http_reach reach;

  // Bound of the whole connect (the TLS handshake included) and of every
  // single wait for a write or a read, in milliseconds (see
  // quen_tcp_socket.h). 5000 after construction.
  int io_timeout_ms;
  // Time limits of the response; the defaults of quen_transfer_limits.
  quen_transfer_limits limits;
  // 1: an answer that the file is not there (404 or 410) is the owner's
  // to tell: it fails the download as any other status does, without a
  // log line. 0 after construction.
  int not_found_quiet;
  // 1 once the server answered that the file is not there (404 or 410).
  int not_found;
  // Cap on the bytes of the response header. 65536 after construction.
  int max_header_bytes;
  // 1 for a file whose bytes change under its name (a manifest): caches
  // must check with the server (see Caches above). 0 after construction:
  // a cache may answer from its store.
  int revalidate;

  // Everything zero or empty, expected_length -1, connection unconnected,
  // io_timeout_ms 5000, limits, max_header_bytes, revalidate and reach as
  // above.
  quen_http_downloader();
  // Closes an output file still open and destroys the connection (which
  // logs and closes a descriptor still open).
  ~quen_http_downloader();
  quen_http_downloader(const quen_http_downloader&) = delete;
  quen_http_downloader& operator=(const quen_http_downloader&) = delete;

  // Stores port and TLS choice and resolves host (a name or an address
  // literal without brackets) into addresses, unless proxies send it
  // through a proxy (the proxy looks it up then). Returns the lookup's result: 1, or 0 (1 without
  // a lookup). A null host is reported and gives 0.
  int set_connection(const char* host, int port, int use_tls);

  // Stores the port, TLS choice and addresses of server, already looked up,
  // without asking the resolver again; pass server.host to download.
  // Returns 1, or 0 (nothing stored) when server is not resolved and
  // proxies do not send it through a proxy.
  int set_endpoint(const quen_http_endpoint& server);

  // File mode: GETs path with host in the Host header (and, with TLS, as
  // the name the server's certificate must carry; the header adds ":" and
  // the port of set_connection when that is not the scheme's default, 80
  // or 443, as HTTP/1.1 asks; after a redirect, the host and port of the
  // new address) and writes the body into destination (cut at 5999
  // characters), following redirects and retrying as described above.
  // Returns 1 when the whole body arrived, else 0. A null argument, or a
  // data_callback already set, is reported and gives 0 before any
  // connection is made.
  //
  // A failed download leaves the destination as follows: never created or
  // touched without a 200 or a continuing 206 response; after a 200
  // response whose body stopped short (the server closed or broke the
  // connection), deleted when no progress_callback is set and kept when one
  // is (its owner tracks the bytes); after a continuing 206, always kept
  // with what arrived; after a refused or failed write, kept with what was
  // written.
  int download(const char* host, const char* path, const char* destination);

  // The same GET into destination_filename (file mode) or to data_callback
  // (callback mode). Reports and gives 0 when neither is set.
  int download(const char* host, const char* path);

 private:
  // Set once a response has been accepted for the current attempt.
  int response_accepted;
  // Where the accepted response's body begins in the whole: 0, or
  // range.offset when the server continues a ranged request.
  int body_offset;
  // Where the current request goes; where a redirect sends it next, and
  // that redirect's status (0 while there is none to follow).
  quen_http_url target;
  quen_http_url redirect_target;
  int redirect_status;
  // Set when the last connect failed on the server's certificate.
  int certificate_refused;
  // 1 while addresses belong to target.host.
  int address_known;
  // The proxy of the current attempt; null when it goes straight to the
  // server. Its addresses, and the host they were looked up for.
  const quen_http_proxy_address* proxy;
  quen_ip_addresses proxy_addresses;
  std::string proxy_address_host;
  // The wait the last answer asked for (Retry-After with 429 or 503) in
  // milliseconds, and its status; -1 when it asked for none.
  long long asked_wait_ms;
  int asked_status;

  // 1 when proxies send a request to host at port (TLS when use_tls)
  // through a proxy or make it unusable: no lookup of host is needed.
  int routed_past_lookup(int use_tls, const char* host, int server_port) const;
  // Decides the route of target into proxy: 1, or 0 (logged, failure set)
  // when it is unusable.
  int choose_route();
  // Connects straight to target, or through proxy (a tunnel and TLS for
  // https): 1, or 0 (logged, failure set, connection closed).
  int connect_direct();
  // Connects the connection to one of to (the addresses of host) at
  // to_port, logging each address tried when host is a name, as subject
  // (for example "'HOST' at port PORT"): blocking_connect_any's result.
  int connect_to_any(const quen_ip_addresses& to, int to_port, const char* host, const char* subject);
  int connect_through_proxy(long long begun_ms);
  // Asks proxy for a tunnel to target and reads its answer: 1 open, or 0
  // (logged, failure set).
  int open_tunnel(long long begun_ms);
  // Logs that proxy refused the current address with status and reason.
  void notify_proxy_refusal(int status, const char* reason);
  // Reads the wait a 429 or 503 answer asks for into asked_wait_ms.
  void note_asked_wait(const processor& p);
  // Waits what the server asked for when the budget allows: 1 waited, 0
  // (logged) when it does not.
  int wait_as_asked();
  // Writes all count bytes of data within io_timeout_ms for each write: 1,
  // or 0 after a failed or refused write (logged).
  int write_all(const char* data, int count);

  // One GET of target, with the retries a failure allows: 1 success, 0
  // failure, or 0 with redirect_status set for a redirect to follow.
  int fetch_with_retries(long long begun_ms);
  // One attempt of that GET.
  int fetch_once(long long begun_ms);
  // 1 when the failure of the last attempt may be cured by another one
  // (a restart of the body asked for and granted first).
  int may_retry();
  // Logs the retry line and waits delay_ms.
  void pause_before_retry(int delay_ms);
  // Takes a redirect response: resolves its Location into redirect_target
  // and sets redirect_status, or logs why it cannot be followed and fails.
  // Returns 0 (the redirect's body is never read).
  int take_redirect(const processor& p);
  // Makes redirect_target the target, after redirects already followed:
  // logs the hop, looks a new host up. 1, or 0 (logged, failure set) at
  // the hop limit or when the new host cannot be looked up.
  int follow_redirect(int redirects);

  // Queues the GET, ranged when range.offset is above 0: 1, or 0.
  int start_request(processor& p, const char* host_header, const char* path);
  // Judges the response's status (and range) and sets body_offset,
  // received_length and expected_length: 1 when its body is taken, 0 after
  // reporting why not (failure set).
  int take_status(const processor& p);
  // 1 when the failure is a not-found answer the owner tells itself.
  int told_quietly() const { return not_found && not_found_quiet; }
  // Opens the destination for a taken response: created or truncated, or,
  // for a continuing one, cut to body_offset bytes and positioned there.
  // 1, or 0 after reporting why not.
  int open_output_file();
  // Sends everything the processor has queued: 1, or 0 after a failed write.
  int send_request(processor& p);
  // Reads and feeds the response to p until it is over: 1 success, 0
  // failure (also when the 256 KiB read buffer cannot be allocated).
  // receive_into does the work with that buffer.
  int receive_response(processor& p, long long begun_ms);
  int receive_into(processor& p, char* block, quen_transfer_watch& watch);
  // One read into block of what reach.rate_limit grants (without one, the
  // whole block), waiting up to wait_ms for data: blocking_read's result.
  int read_within_limit(char* block, int wait_ms);
  // Records why the download fails, unless an earlier, more precise reason
  // was recorded. Returns 0.
  int fail(quen_http_failure why);
  // A limit ended the download (why names it): logs one line and deletes
  // a partial destination when there is no progress callback.
  // Returns 0.
  int stop_at_limit(const char* why);
  // Deletes the destination when this download created or truncated it.
  void delete_partial_destination();
  // The connection ended while reading: decides the result and the fate of
  // the destination file.
  int finish_after_read_failure(const processor& p);
  // Closes output_file if it is open. 1, or 0 when the last buffered bytes
  // could not be written.
  int close_output_file();
  // Reports a failed write to the destination from the named function.
  static void notify_write_failure(const char* function);
  // Tells the progress callback, if any, (received_length, expected_length).
  void report_progress();

  // The engine's callbacks; owner is this downloader.
  static void callback_connection_close(processor* p, quen_http_downloader* owner);
  static int callback_message_received(processor* p, quen_http_downloader* owner);
  static int callback_content_data_received(processor* p, quen_http_downloader* owner, const char* bytes,
                                            int count);
  static int callback_content_body_received(processor* p, quen_http_downloader* owner);
  static int callback_content_body_get_tx_data(processor* p, quen_http_downloader* owner, char* buffer,
                                               int maximum);
};

#endif  // QUEN_SOCKET_QUEN_HTTP_DOWNLOADER_H
