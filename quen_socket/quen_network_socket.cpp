/*
 * Wraps one descriptor in calls that turn each system failure into a negative library code through
 * map_errno, so results of 0 or more stay counts, descriptors or success. open and accept raise
 * the shared atomic total_open_socket_count and close lowers it, so the count stays right only
 * when each held descriptor is released through close. get_error_code_string turns a code back
 * into text.
 */
#include "quen_socket/quen_network_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "quen_client_core/quen_client_debug_log.h"

std::atomic<int> quen_network_socket::total_open_socket_count(0);

namespace {

struct error_text {
  int code;
  const char* text;
};

// get_error_code_string searches this table in order. A code missing from it, such as
// quen_error_unknown, reads as "unknown error".
const error_text kErrorTexts[] = {
    {quen_error_none, "no error"},
    {quen_error_uninitialized, "network socket subsystem uninitialized"},
    {quen_error_bad_argument, "bad function argument"},
    {quen_error_fault, "address/segmentation fault"},
    {quen_error_no_descriptors, "out of file descriptors"},
    {quen_error_no_memory, "oom or buffer space"},
    {quen_error_too_big, "data too big for operation"},
    {quen_error_address_in_use, "address in use"},
    {quen_error_broken_pipe, "broken network pipe"},
    {quen_error_connection_reset, "connection aborted/reset"},
    {quen_error_host_down, "remote host down"},
    {quen_error_host_unreachable, "remote host unreachable"},
    {quen_error_network_down, "network down"},
    {quen_error_network_unreachable, "network unreachable"},
    {quen_error_network_reset, "network was reset"},
    {quen_error_would_block, "would block"},
    {quen_error_in_progress, "in progress"},
    {quen_error_interrupted, "interrupted"},
    {quen_error_refused, "connection refused"},
    {quen_error_timeout, "timeout"},
    {quen_error_already_done, "already done"},
    {quen_error_is_connected, "already is connected"},
    {quen_error_not_connected, "is not connected"},
};

// Several errno values fold into one code: EBADF, EINVAL and ENOTSOCK all become -11, and any
// value not listed becomes -1. Callers pass either errno or an SO_ERROR value, and both are errno
// numbers.
int map_errno(int error) {
  if (error == 0) return quen_error_none;
  // EWOULDBLOCK may equal EAGAIN, so it cannot be a case label of its own.
  if (error == EAGAIN || error == EWOULDBLOCK) return quen_error_would_block;
  switch (error) {
    case EINTR: return quen_error_interrupted;
    case EBADF:
    case EINVAL:
    case ENOTSOCK: return quen_error_bad_argument;
    case EFAULT: return quen_error_fault;
    case ENFILE:
    case EMFILE: return quen_error_no_descriptors;
    case ENOMEM:
    case ENOBUFS: return quen_error_no_memory;
    case EMSGSIZE: return quen_error_too_big;
    case EADDRINUSE: return quen_error_address_in_use;
    case EPIPE:
    case ESHUTDOWN: return quen_error_broken_pipe;
    case ECONNABORTED:
    case ECONNRESET: return quen_error_connection_reset;
    case EHOSTDOWN: return quen_error_host_down;
    case EHOSTUNREACH: return quen_error_host_unreachable;
    case ENETDOWN: return quen_error_network_down;
    case ENETUNREACH: return quen_error_network_unreachable;
    case ENETRESET: return quen_error_network_reset;
    case EINPROGRESS: return quen_error_in_progress;
    case ECONNREFUSED: return quen_error_refused;
    case ETIMEDOUT: return quen_error_timeout;
    case EALREADY: return quen_error_already_done;
    case EISCONN: return quen_error_is_connected;
    case ENOTCONN: return quen_error_not_connected;
    default: return quen_error_unknown;
  }
}

// Switches O_NONBLOCK on or off: 1, or 0 when fcntl failed.
int change_nonblocking_flag(int descriptor, bool nonblocking) {
  // Reading the flags first keeps the others set as they were, and only O_NONBLOCK changes.
  int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1) return 0;
  flags = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(descriptor, F_SETFL, flags) == -1 ? 0 : 1;
}

}  // namespace

void quen_network_socket::check_socket_stack_startup() {}

const char* quen_network_socket::get_error_code_string(int code) {
  for (const error_text& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return "unknown error";
}

int quen_network_socket::get_error_value() { return map_errno(errno); }

int quen_network_socket::is_generic_retry_error_code(int code) {
  // quen_error_none counts as retryable because the failure left errno at zero, so no errno value
  // names a lasting cause.
  return code == quen_error_interrupted || code == quen_error_in_progress ||
                 code == quen_error_would_block || code == quen_error_none
             ? 1
             : 0;
}

int quen_network_socket::select(int descriptor_count, fd_set* read_set, fd_set* write_set,
                                fd_set* exception_set, struct timeval* timeout) {
  // A negative system result becomes a library code, which is also negative, so callers still test
  // for a result below 0. A result of 0 means the time-out passed with nothing ready.
  int result = ::select(descriptor_count, read_set, write_set, exception_set, timeout);
  return result >= 0 ? result : get_error_value();
}

int quen_network_socket::poll(pollfd* entries, int count, int timeout_ms) {
  int result = ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
  return result >= 0 ? result : get_error_value();
}

int quen_network_socket::open(int family, int type, int protocol) {
  // SOCK_CLOEXEC keeps the descriptor from passing to programs started by exec. Any negative
  // result is stored as -1, so the "none held" value stays exact, and only a created socket is
  // counted.
  descriptor = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (descriptor < 0) {
    descriptor = -1;
    return 0;
  }
  ++total_open_socket_count;
  return 1;
}

int quen_network_socket::connect(const struct sockaddr* address, unsigned long address_length) {
  // Success is 0 here, unlike bind_port's 1, since every failure is a negative code.
  if (::connect(descriptor, address, static_cast<socklen_t>(address_length)) == 0) return 0;
  return get_error_value();
}

int quen_network_socket::bind_port(const struct sockaddr* address, unsigned long address_length) {
  return ::bind(descriptor, address, static_cast<socklen_t>(address_length)) == 0 ? 1 : 0;
}

int quen_network_socket::listen(int /*unused*/) { return ::listen(descriptor, 3) == 0 ? 1 : 0; }

int quen_network_socket::accept(quen_network_socket& target, struct sockaddr* peer_address,
                                socklen_t* address_length) {
  // target.descriptor is set only on success. A descriptor it held before is overwritten without
  // being closed.
  int accepted = ::accept4(descriptor, peer_address, address_length, SOCK_CLOEXEC);
  if (accepted < 0) return get_error_value();
  target.descriptor = accepted;
  ++total_open_socket_count;
  return 1;
}

int quen_network_socket::get_pending_error() {
  int error = 0;
  socklen_t length = sizeof(error);
  // SO_ERROR returns an errno number in error rather than through errno, so the value goes to
  // map_errno directly; a failing getsockopt is read from errno instead. Reading SO_ERROR also
  // clears the pending error, so a second call gives 0.
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return get_error_value();
  return error == 0 ? 0 : map_errno(error);
}

int quen_network_socket::set_reuse_port_mode() {
  int on = 1;
  return setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 ? 1 : 0;
}

int quen_network_socket::read(char* buffer, int size) {
  // A negative size is refused before the cast to size_t, where it would become a huge length. The
  // returned count fits in int because it cannot exceed size.
  if (size < 0) return quen_error_bad_argument;
  ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(size));
  return count >= 0 ? static_cast<int>(count) : get_error_value();
}

int quen_network_socket::write(const char* data, int length) {
  if (length < 0) return quen_error_bad_argument;
  ssize_t count = ::write(descriptor, data, static_cast<size_t>(length));
  return count >= 0 ? static_cast<int>(count) : get_error_value();
}

int quen_network_socket::set_blocking() {
  if (change_nonblocking_flag(descriptor, false)) return 1;
  library_code_notify("Error in quen_network_socket::set_blocking(), setting blocking mode failed.", 2, 0);
  return 0;
}

int quen_network_socket::set_nonblocking() {
  if (change_nonblocking_flag(descriptor, true)) return 1;
  library_code_notify("Error in quen_network_socket::set_nonblocking(), setting nonblocking mode failed.", 2,
                      0);
  return 0;
}

void quen_network_socket::shutdown() {
  // The result of shutdown is ignored, and the descriptor must still be closed.
  if (descriptor != -1) ::shutdown(descriptor, SHUT_RDWR);
}

void quen_network_socket::close() {
  if (descriptor == -1) return;
  ::close(descriptor);
  // Setting -1 before the count drops makes a second close do nothing, so the count falls once per
  // descriptor.
  descriptor = -1;
  --total_open_socket_count;
}
