/*
 * Downloads one resource over HTTP or HTTPS into a file or through a data callback. download
 * checks its arguments, sets target and runs fetch_with_retries, following each redirect through
 * follow_redirect up to kMostRedirects times, with one start time shared by all attempts.
 * fetch_once connects directly or through a proxy and builds a GET, ranged when range.offset is
 * positive, on a processor whose callbacks are the static callback_ members. It then sends the
 * request with send_request and feeds read blocks to the processor in receive_into. The callbacks
 * judge the status, open the output file and write or hand on body bytes, keeping received_length
 * and expected_length up to date. failure keeps the first cause recorded through fail.
 */
#include "quen_socket/quen_http_downloader.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_system.h"
#include "quen_core/quen_text_escape.h"
#include "quen_socket/quen_connect_failure.h"
#include "quen_socket/quen_http_text.h"
#include "quen_socket/quen_network_socket.h"

namespace {

// Size of one network write (the request is small).
const int kSendBlockSize = 8192;
// Size of one network read. Body bytes go from the read buffer through the
// engine to the file (unbuffered, so one write per block) or the callback
// without a copy; large blocks keep the system calls per byte few.
const int kReadBlockSize = 256 * 1024;

// Message categories.
const int kCategoryWarning = 2;
// The category used when a caller passes null arguments or mixes the file and callback modes.
const int kCategoryMisuse = 4;

// Redirects followed in one download at most.
const int kMostRedirects = 5;

// Every message goes to library_code_notify with 0 as its third argument.
void notify(const char* message, int category) { library_code_notify(message, category, 0); }

// Only these statuses are followed. Any other 3xx, such as 304, goes through take_status and
// fails.
int is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// expected_length -1 means the length is unknown, a range offset of 0 means a whole download, and
// asked_wait_ms -1 means the server asked for no wait. io_timeout_ms bounds each single read or
// write.
quen_http_downloader::quen_http_downloader()
    : use_ssl(0),
      port(0),
      addresses(),
      output_file(nullptr),
      expected_length(-1),
      received_length(0),
      failure(quen_http_failure_none),
      data_callback(nullptr),
      progress_callback(nullptr),
      start_callback(nullptr),
      callback_owner(nullptr),
      range{0, nullptr, -1},
      restart_callback(nullptr),
      reach(),
      io_timeout_ms(5000),
      limits(),
      not_found_quiet(0),
      not_found(0),
      max_header_bytes(65536),
      revalidate(0),
      response_accepted(0),
      body_offset(0),
      target(),
      redirect_target(),
      redirect_status(0),
      certificate_refused(0),
      address_known(0),
      proxy(nullptr),
      proxy_addresses(),
      asked_wait_ms(-1),
      asked_status(0) {}

// Closes an open output file but never deletes it.
quen_http_downloader::~quen_http_downloader() { close_output_file(); }

// When routed_past_lookup accepts the host, only its name and port are kept and no lookup is made.
// Otherwise a failed lookup returns 0.
int quen_http_downloader::set_connection(const char* host, int server_port, int use_tls) {
  if (!host) {
    notify("Error in quen_http_downloader::set_connection(), NULL host name.", kCategoryMisuse);
    return 0;
  }
  quen_http_endpoint server;
  if (routed_past_lookup(use_tls, host, server_port)) {
    server.host.append(host);
    server.port = server_port;
  } else if (!server.resolve(host, server_port, "")) {
    return 0;
  }
  server.use_tls = use_tls;
  return set_endpoint(server);
}

// An endpoint that was not resolved is taken only when routed_past_lookup accepts it. Its state is
// copied in only on success.
int quen_http_downloader::set_endpoint(const quen_http_endpoint& server) {
  if (!server.resolved && !routed_past_lookup(server.use_tls, server.host.text, server.port)) return 0;
  port = server.port;
  use_ssl = server.use_tls;
  addresses = server.addresses;
  address_known = server.resolved;
  return 1;
}

// Refused when a data callback is set. The file name is stored and kept for later calls to the
// two-argument download.
int quen_http_downloader::download(const char* host, const char* path, const char* destination) {
  // Any return before fetch_once resets this reports a local failure.
  failure = quen_http_failure_local;  // until the download itself starts
  if (!host) {
    notify("Error in quen_http_downloader::download(), NULL host.", kCategoryMisuse);
    return 0;
  }
  if (!path) {
    notify("Error in quen_http_downloader::download(), NULL path.", kCategoryMisuse);
    return 0;
  }
  if (!destination) {
    notify("Error in quen_http_downloader::download(), NULL destination file name.", kCategoryMisuse);
    return 0;
  }
  if (data_callback) {
    notify("Error in quen_http_downloader::download(), attempt to do file based download after setting data "
           "callback.",
           kCategoryMisuse);
    return 0;
  }
  destination_filename.clear();
  destination_filename.append(destination);
  return download(host, path);
}

// A file name from an earlier call counts, so this form also writes to a file once one has been
// given.
int quen_http_downloader::download(const char* host, const char* path) {
  failure = quen_http_failure_local;  // until the download itself starts
  if (destination_filename.length == 0 && !data_callback) {
    notify("Error in quen_http_downloader::download(), NULL destination file name and NULL download data "
           "callback.",
           kCategoryMisuse);
    return 0;
  }
  if (!quen_http_url_set(&target, use_ssl, host, port, path)) {
    notify("Error in quen_http_downloader::download(), NULL host.", kCategoryMisuse);
    return 0;
  }
  // Taken once, so time limits count across retries and redirects.
  const long long begun_ms = quen_monotonic_ms();
  for (int redirects = 0;; ++redirects) {
    int result = fetch_with_retries(begun_ms);
    // A 0 result with redirect_status set means a redirect is waiting. Every other result ends the
    // download.
    if (result || !redirect_status) return result;
    if (!follow_redirect(redirects)) return 0;
  }
}

// Always returns 0 so that the processor stops. A Location that can be followed leaves
// redirect_target filled and redirect_status set, with no failure recorded. Otherwise the cause is
// logged and the download fails with a status failure.
int quen_http_downloader::take_redirect(const processor& p) {
  quen_http_location_result resolved = quen_http_resolve_location(target, p.location.text, &redirect_target);
  if (resolved == quen_http_location_followed) {
    redirect_status = p.status_code;
    return 0;
  }
  Buffer from;
  quen_http_url_text(target, &from);
  Buffer to;
  // Room for two URL texts and the message around them.
  char line[3 * Buffer::kSize];
  if (resolved == quen_http_location_insecure) {
    quen_http_url_text(redirect_target, &to);
    snprintf(line, sizeof line,
             "Not following the redirect from '%s' to '%s' (%d): a secure download never goes on over plain HTTP.",
             from.text, to.text, p.status_code);
  } else {
    quen_append_escaped(p.location.text, quen_escape_for::log_text, &to);
    snprintf(line, sizeof line,
             "The server answered HTTP status %d (%s) for '%s' with a Location that cannot be followed: '%s'.",
             p.status_code, quen_escaped(p.reason_phrase).text(), from.text, to.text);
  }
  notify(line, kCategoryWarning);
  return fail(quen_http_failure_status);
}

int quen_http_downloader::follow_redirect(int redirects) {
  Buffer from;
  quen_http_url_text(target, &from);
  Buffer to;
  quen_http_url_text(redirect_target, &to);
  char line[2 * Buffer::kSize + 200];
  // redirects counts the follows already made, so with kMostRedirects at 5, the sixth redirect is
  // refused.
  if (redirects >= kMostRedirects) {
    snprintf(line, sizeof line,
             "Not following the redirect from '%s' to '%s' (%d): %d redirects are the most a download follows.",
             from.text, to.text, redirect_status, kMostRedirects);
    notify(line, kCategoryWarning);
    return fail(quen_http_failure_status);
  }
  snprintf(line, sizeof line, "Redirected from '%s' to '%s' (%d).", from.text, to.text, redirect_status);
  notify(line, kCategoryWarning);
  // Host names are compared without case. A new port on the same host keeps the looked-up
  // addresses.
  const int new_host = strcasecmp(redirect_target.host, target.host) != 0;
  if (routed_past_lookup(redirect_target.use_tls, redirect_target.host, redirect_target.port)) {
    // A routed host makes no lookup, but the old host's addresses no longer apply.
    if (new_host) address_known = 0;
  } else if (new_host || !address_known) {
    quen_http_endpoint server;
    if (!server.resolve(redirect_target.host, redirect_target.port, "")) return fail(quen_http_failure_connect);
    addresses = server.addresses;
    address_known = 1;
  }
  // The target changes only after any lookup has succeeded, so a failed lookup keeps the old
  // target.
  target = redirect_target;
  port = target.port;
  use_ssl = target.use_tls;
  return 1;
}

// Resets everything one attempt produces, so a retry starts clean.
int quen_http_downloader::fetch_once(long long begun_ms) {
  response_accepted = 0;
  body_offset = 0;
  redirect_status = 0;
  certificate_refused = 0;
  asked_wait_ms = -1;
  failure = quen_http_failure_none;
  expected_length = -1;
  received_length = 0;
  if (!choose_route()) return 0;
  if (!(proxy ? connect_through_proxy(begun_ms) : connect_direct())) return 0;

  processor p;
  p.set_owner(this);
  p.set_connection_close_callback<&callback_connection_close>();
  p.set_message_received_callback<&callback_message_received>();
  p.set_content_data_received_callback<&callback_content_data_received>();
  p.set_content_body_received_callback<&callback_content_body_received>();
  p.set_content_body_get_tx_data_callback<&callback_content_body_get_tx_data>();
  // One request per connection: Connection: close makes the processor close after the response.
  p.close_requested = 1;
  p.max_rx_header_bytes = max_header_bytes;
  Buffer host_header;
  quen_http_append_authority(target.host, port, use_ssl, &host_header);
  // A proxy that relays plain HTTP takes the whole address, and its
  // credentials; through a tunnel, the server sees the request as sent
  // to it directly.
  const bool relayed = proxy && !use_ssl;
  Buffer request_target;
  Buffer extra_lines;
  // Asks every cache on the way to fetch afresh.
  if (revalidate) extra_lines.append("Cache-Control: no-cache\r\nPragma: no-cache\r\n");
  if (relayed) {
    // A relaying proxy needs the absolute URL on the request line.
    quen_http_url_text(target, &request_target);
    if (!proxy->authorization.empty()) {
      extra_lines.append("Proxy-Authorization: ");
      extra_lines.append(proxy->authorization.c_str());
      extra_lines.append("\r\n");
    }
  } else {
    request_target.append(target.path.text);
  }
  if (extra_lines.length > 0) p.extra_request_lines = extra_lines.text;
  // On failure, the connection is dropped and a local cause recorded.
  if (!start_request(p, host_header.text, request_target.text)) {
    notify("Error in quen_http_downloader::download(), unable to start HTTP GET?", kCategoryWarning);
    connection.disconnect_close();
    return fail(quen_http_failure_local);
  }

  // The request is sent in full before any response is read.
  int result = send_request(p) ? receive_response(p, begun_ms) : 0;
  // Whatever ended the response, this download is done with the connection.
  connection.disconnect_close();
  // A body ended by the connection is still open here. A close that fails
  // (a write error the system reports only now) fails the download.
  if (!close_output_file()) {
    notify_write_failure("download");
    result = fail(quen_http_failure_local);
  }
  // A redirect to follow is no failure of this download (yet).
  if (redirect_status) return 0;
  // fail keeps an earlier cause, so a connection failure is recorded only when nothing was
  // recorded before.
  if (!result) fail(quen_http_failure_connection);
  if (result) failure = quen_http_failure_none;
  return result;
}

// The first cause wins. It always returns 0, so callers can write return fail(...).
int quen_http_downloader::fail(quen_http_failure why) {
  if (failure == quen_http_failure_none) failure = why;
  return 0;
}

int quen_http_downloader::start_request(processor& p, const char* host_header, const char* path) {
  // An offset of 0 or less asks for the whole resource.
  if (range.offset <= 0) return p.start_http_GET(host_header, path);
  return p.start_http_ranged_GET(host_header, path, range.offset, range.validator);
}

// Stops when the processor has nothing more to send or the connection drops. A drop still returns
// 1, leaving receive_response to judge.
int quen_http_downloader::send_request(processor& p) {
  char block[kSendBlockSize];
  while (connection.get_connection_status() & tcp_state_connected) {
    int count = p.get_tx_data_block(block, kSendBlockSize);
    if (count <= 0) break;
    if (!write_all(block, count)) return 0;
  }
  return 1;
}

// Loops over partial writes. A result of 0 means the time ran out with nothing taken, and a
// negative result means an error. Either returns 0.
int quen_http_downloader::write_all(const char* data, int count) {
  int written = 0;
  while (written < count) {
    int n = connection.blocking_write(data + written, count - written, io_timeout_ms);
    if (n <= 0) {
      notify(n < 0 ? "Error in quen_http_downloader::download(), blocking write failed."
                   : "Error in quen_http_downloader::download(), the server took no data in time.",
             kCategoryWarning);
      return 0;
    }
    written += n;
  }
  return 1;
}

// The read block comes from the heap rather than the stack and is freed on every path.
int quen_http_downloader::receive_response(processor& p, long long begun_ms) {
  char* block = static_cast<char*>(malloc(kReadBlockSize));
  if (!block) {
    notify("Error in quen_http_downloader::download(), out of memory.", kCategoryWarning);
    return fail(quen_http_failure_local);
  }
  // The watch counts from begun_ms, so limits cover the whole download, not just this attempt.
  quen_transfer_watch watch(limits, begun_ms, quen_monotonic_ms());
  int result = receive_into(p, block, watch);
  free(block);
  return result;
}

int quen_http_downloader::receive_into(processor& p, char* block, quen_transfer_watch& watch) {
  // Ends when callback_connection_close disconnects, once the processor reports a close.
  while (connection.get_connection_status() != tcp_state_unconnected) {
    long long now = quen_monotonic_ms();
    // Read on each pass, so a change in the rate limit applies mid-download.
    if (reach.rate_limit) watch.set_speed_limit(reach.rate_limit->bytes_per_second());
    quen_transfer_limit limit = watch.expired(now);
    if (limit != quen_transfer_within_limits) {
      char why[128];
      watch.describe(limit, why, sizeof why);
      return stop_at_limit(why);
    }
    // A negative count is a read failure, and finish_after_read_failure decides whether the
    // response was already complete. A 0 means nothing arrived in time, and the loop runs again so
    // the watch can check its limits.
    int count = read_within_limit(block, watch.wait_ms(now, io_timeout_ms));
    if (count < 0) return finish_after_read_failure(p);
    if (count == 0) continue;
    watch.received(count, quen_monotonic_ms());
    int processed = p.process_rx_data_block(block, count);
    if (processed < 0) {
      // A redirect or a quietly told failure has already been recorded by the callbacks, so
      // nothing more is reported.
      if (redirect_status || told_quietly()) return 0;
      if (p.max_rx_header_bytes > 0 && p.rx_header_bytes > p.max_rx_header_bytes) {
        char why[128];
        snprintf(why, sizeof why, "its header grew past %d bytes (the header limit)", p.max_rx_header_bytes);
        return stop_at_limit(why);
      }
      notify("Error in quen_http_downloader::download(), http data fetch failed.", kCategoryWarning);
      return fail(quen_http_failure_response);
    }
    // The processor took none of the data: this is taken as the end of the response.
    if (processed == 0) return 1;
  }
  // The engine closed the connection after a complete response.
  return 1;
}

// With a rate limit, only the granted bytes are read, and the unused part is returned. For
// example, if 65536 bytes are granted and 1000 read, 64536 go back. After a failed read, the whole
// grant goes back.
int quen_http_downloader::read_within_limit(char* block, int wait_ms) {
  if (!reach.rate_limit) return connection.blocking_read(block, kReadBlockSize, wait_ms);
  const int granted = reach.rate_limit->grant(kReadBlockSize);
  const int count = connection.blocking_read(block, granted, wait_ms);
  reach.rate_limit->give_back(count > 0 ? granted - count : granted);
  return count;
}

// Logs the reason, removes a partial file when no progress callback tracks the bytes, and records
// a limit failure.
int quen_http_downloader::stop_at_limit(const char* why) {
  char line[Buffer::kSize + 512];
  snprintf(line, sizeof line, "The download of '%s' from %s stopped: %s.", target.path.text, target.host, why);
  notify(line, kCategoryWarning);
  // As after a body cut short: the owner of a progress callback tracks the
  // bytes; without one, a partial file is not kept.
  if (!progress_callback) delete_partial_destination();
  return fail(quen_http_failure_limit);
}

int quen_http_downloader::finish_after_read_failure(const processor& p) {
  // A chunked body announces no length, yet it is complete only with its
  // last chunk; a close in the middle of it is a truncated body.
  int chunks_unfinished = p.rx_in_body && p.rx_chunked;
  // The body counts as complete when the response was accepted, there was no read error, no
  // chunked body is half read, and the length is unknown or reached. With expected 5000, receiving
  // 5000 passes and 4000 does not.
  if (response_accepted && connection.read_error == 0 && !chunks_unfinished &&
      (expected_length == -1 || received_length == expected_length)) {
    return 1;
  }
  // Here the download has failed either way. With a progress callback the file is always kept.
  // Without one, it is kept only when every expected byte arrived.
  int all_received = received_length == expected_length;
  if (progress_callback) {
    notify(all_received ? "Error in quen_http_downloader::download(), blocking read failed but all data received."
                        : "Error in quen_http_downloader::download(), blocking read failed, not all bytes read.",
           kCategoryWarning);
  } else if (all_received) {
    notify("Error in quen_http_downloader::download(), blocking read failed but file seems ok.  Keeping file.",
           kCategoryWarning);
  } else {
    notify("Error in quen_http_downloader::download(), blocking read failed, unknown file state.  Deleting file.",
           kCategoryWarning);
    delete_partial_destination();
  }
  return 0;
}

void quen_http_downloader::delete_partial_destination() {
  // Only a file this download created or truncated is ours to delete; one
  // it continued holds bytes of an earlier download.
  if (response_accepted && body_offset == 0 && destination_filename.length > 0) {
    close_output_file();
    unlink(destination_filename.text);
  }
}

// Returns 1 when no file is open. The pointer is cleared even when fclose fails, so the file is
// never closed twice.
int quen_http_downloader::close_output_file() {
  if (!output_file) return 1;
  int closed = fclose(output_file) == 0;
  output_file = nullptr;
  return closed;
}

void quen_http_downloader::notify_write_failure(const char* function) {
  library_code_notify_parts("Warning in quen_http_downloader::", function,
                            "(), unable to write all data to disk.  Bailing.", kCategoryWarning, 0);
}

void quen_http_downloader::report_progress() {
  if (progress_callback) progress_callback(callback_owner, received_length, expected_length);
}

// Disconnecting makes the connection unconnected, which ends receive_into's loop.
void quen_http_downloader::callback_connection_close(processor*, quen_http_downloader* owner) {
  owner->connection.disconnect_close();
}

// Runs once the response header is parsed. A 0 return stops the processor.
int quen_http_downloader::callback_message_received(processor* p, quen_http_downloader* owner) {
  if (owner->destination_filename.length == 0 && !owner->data_callback) {
    notify("Error in quen_http_downloader::callback_message_received(), NULL destination file name and NULL "
           "download data callback.",
           kCategoryMisuse);
    return owner->fail(quen_http_failure_local);
  }
  // A redirect status is followed only with a non-empty Location. Without one, it fails in
  // take_status.
  if (is_redirect_status(p->status_code) && p->location.length > 0) return owner->take_redirect(*p);
  if (!owner->take_status(*p)) {
    if (owner->told_quietly()) return 0;
    if (owner->data_callback) {
      notify("Warning in quen_http_downloader::callback_message_received(), download failed in callback mode.",
             kCategoryWarning);
    } else {
      library_code_notify_parts("Warning in quen_http_downloader::callback_message_received(), download failed "
                                "for file '",
                                owner->destination_filename.text, "'.  Aborting download.", kCategoryWarning, 0);
    }
    return 0;
  }
  // The file is opened only after the status is accepted, so an error response never truncates an
  // existing file.
  if (!owner->data_callback && !owner->open_output_file()) return owner->fail(quen_http_failure_local);
  owner->response_accepted = 1;
  // The start callback can veto the body, which fails the download with a local cause.
  if (owner->start_callback &&
      !owner->start_callback(owner->callback_owner, owner->body_offset, owner->expected_length,
                             quen_http_range_validator(p->etag, p->last_modified))) {
    return owner->fail(quen_http_failure_local);
  }
  return 1;
}

// Returns 1 when the body is to be kept, and sets body_offset, expected_length and received_length
// for it. Any other answer records a failure, with a message unless told_quietly holds.
int quen_http_downloader::take_status(const processor& p) {
  body_offset = 0;
  expected_length = p.content_length;
  // A ranged request is judged against Content-Range. Otherwise only 200 is usable.
  const quen_http_range_answer answer =
      range.offset > 0        ? quen_http_range_judge(p.status_code, p.content_range, p.content_length, range)
      : p.status_code == 200 ? quen_http_range_whole
                             : quen_http_range_unusable;
  if (answer == quen_http_range_continues) {
    body_offset = range.offset;
    // The total from Content-Range is used first, then the offset plus Content-Length. For
    // example, offset 1000 with Content-Length 4000 and no total gives 5000.
    expected_length = p.content_range.length >= 0 ? p.content_range.length
                      : p.content_length >= 0    ? body_offset + p.content_length
                                                 : -1;
  }
  // Counting from the offset makes progress cover the whole file, not just this response.
  received_length = body_offset;
  if (answer == quen_http_range_whole || answer == quen_http_range_continues) return 1;
  // These statuses from a proxy are reported as the proxy refusing.
  if (proxy && (p.status_code == 407 || p.status_code == 403 || p.status_code == 502)) {
    notify_proxy_refusal(p.status_code, p.reason_phrase);
    return fail(quen_http_failure_status);
  }
  note_asked_wait(p);
  char line[400];
  if (answer == quen_http_range_refused) {
    snprintf(line, sizeof line, "The server did not continue the download at byte %d: HTTP status %d (%s)%s.",
             range.offset, p.status_code, quen_escaped(p.reason_phrase).text(), p.status_code == 206 ? " with another range" : "");
    notify(line, kCategoryWarning);
    return fail(quen_http_failure_range);
  }
  // 404 and 410 mark the resource as not found, which told_quietly may then keep silent.
  not_found = p.status_code == 404 || p.status_code == 410;
  if (told_quietly()) return fail(quen_http_failure_status);
  snprintf(line, sizeof line, "The server answered HTTP status %d (%s) where %s was needed.", p.status_code,
           quen_escaped(p.reason_phrase).text(), range.offset > 0 ? "206 (Partial Content) or 200 (OK)" : "200 (OK)");
  notify(line, kCategoryWarning);
  return fail(quen_http_failure_status);
}

// When continuing, the file is opened for update so earlier bytes stay. It must be at least
// body_offset long, and anything past the offset is cut off before the write position is set
// there. For example, with offset 1000, a 1500-byte file is cut to 1000, while an 800-byte file is
// refused.
int quen_http_downloader::open_output_file() {
  const char* name = destination_filename.text;
  close_output_file();
  output_file = fopen(name, body_offset > 0 ? "r+be" : "wbe");
  struct stat info;
  if (output_file && body_offset > 0 &&
      (fstat(fileno(output_file), &info) != 0 || info.st_size < body_offset ||
       ftruncate(fileno(output_file), body_offset) != 0 || fseek(output_file, body_offset, SEEK_SET) != 0)) {
    close_output_file();
  }
  if (!output_file) {
    library_code_notify_parts("Warning in quen_http_downloader::callback_message_received(), unable to open output "
                              "file '",
                              name, "'.  Aborting download.", kCategoryWarning, 0);
    return 0;
  }
  // Blocks arrive large; writing each at once spares a copy into stdio.
  setvbuf(output_file, nullptr, _IONBF, 0);
  return 1;
}

// Returns 1 to go on, or 0 to stop the processor.
int quen_http_downloader::callback_content_data_received(processor*, quen_http_downloader* owner,
                                                         const char* bytes, int count) {
  if (count < 1) return 0;
  // received_length is an int: a body without a length may not outgrow it.
  if (count > INT_MAX - owner->received_length) {
    notify("Warning in quen_http_downloader::callback_content_data_received(), body larger than 2147483647 "
           "bytes.  Bailing.",
           kCategoryWarning);
    return owner->fail(quen_http_failure_local);
  }
  // Reports progress once, before the first body bytes are written.
  if (owner->received_length == owner->body_offset && owner->progress_callback) {
    owner->progress_callback(owner->callback_owner, owner->received_length, owner->expected_length);
  }
  if (owner->data_callback) {
    // The count grows even when the callback refuses the data.
    int result = owner->data_callback(owner->callback_owner, bytes, count);
    owner->received_length += count;
    owner->report_progress();
    return result ? 1 : owner->fail(quen_http_failure_local);
  }
  if (!owner->output_file) {
    notify("Warning in quen_http_downloader::callback_content_data_received(), attempt to download data via "
           "callback, only no callback set.",
           kCategoryWarning);
    return owner->fail(quen_http_failure_local);
  }
  // The file is unbuffered, so each block is one write and a short write shows at once.
  if (fwrite(bytes, 1, count, owner->output_file) != static_cast<size_t>(count)) {
    notify_write_failure("callback_content_data_received");
    return owner->fail(quen_http_failure_local);
  }
  owner->received_length += count;
  owner->report_progress();
  return 1;
}

// Closing at the end of the body brings out late write errors here. The later close in fetch_once
// then finds no file and returns 1.
int quen_http_downloader::callback_content_body_received(processor*, quen_http_downloader* owner) {
  if (!owner->close_output_file()) {
    notify_write_failure("callback_content_body_received");
    return owner->fail(quen_http_failure_local);
  }
  return 1;
}

// A GET has no body, so the processor has no body data to ask for. Returning -1 ends any such
// request.
int quen_http_downloader::callback_content_body_get_tx_data(processor*, quen_http_downloader*, char*, int) {
  notify("Error in quen_http_downloader::callback_content_body_get_tx_data(), this callback should never be "
         "invoked.",
         kCategoryMisuse);
  return -1;
}
