// A thin object around one BSD socket descriptor.
//
// quen_network_socket is the only place where the socket library calls the
// operating system's socket functions. Every system failure comes back as one
// of the library's negative error codes (never as a raw errno), so callers
// above can tell "try again later" (-32, -31, -30, -2) from a hard failure
// without knowing the platform's errno values. The object keeps nothing but
// the descriptor; it never retries and never logs, except when switching the
// blocking mode fails.
//
// Thread safety: an object belongs to one thread at a time. The class-wide
// open count is a plain int, changed by every open, accept and close: use
// the sockets of a process from one thread, or accept a rough count. The
// static helpers may be called from any thread.

#ifndef QUEN_SOCKET_QUEN_NETWORK_SOCKET_H
#define QUEN_SOCKET_QUEN_NETWORK_SOCKET_H

#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>

// Library error codes. Every other value in -44..-2, and every value outside
// that range, reads as "unknown error".
enum {
  quen_error_unknown = -1,
  quen_error_none = -2,  // a failure that left errno at zero
  quen_error_uninitialized = -10,
  quen_error_bad_argument = -11,
  quen_error_fault = -12,
  quen_error_no_descriptors = -13,
  quen_error_no_memory = -14,
  quen_error_too_big = -15,
  quen_error_address_in_use = -16,
  quen_error_broken_pipe = -20,
  quen_error_connection_reset = -21,
  quen_error_host_down = -22,
  quen_error_host_unreachable = -23,
  quen_error_network_down = -24,
  quen_error_network_unreachable = -25,
  quen_error_network_reset = -26,
  quen_error_would_block = -30,
  quen_error_in_progress = -31,
  quen_error_interrupted = -32,
  quen_error_refused = -40,
  quen_error_timeout = -41,
  quen_error_already_done = -42,
  quen_error_is_connected = -43,
  quen_error_not_connected = -44,
};

class quen_network_socket {
 public:
  // The descriptor, or -1 when none is held.
  int descriptor;

  // Number of descriptors currently held by all instances (diagnostic);
  // sockets of several threads count together.
  static std::atomic<int> total_open_socket_count;

  // Holds no descriptor. The destructor does not close a held descriptor:
  // the owner closes it.
  quen_network_socket() : descriptor(-1) {}

  // Does nothing here; called before every resolver lookup so that a
  // platform whose socket layer needs a start-up call can make it.
  static void check_socket_stack_startup();

  // The fixed text of a library error code (a static string).
  static const char* get_error_code_string(int code);

  // The calling thread's current errno as a library error code.
  static int get_error_value();

  // 1 for the codes after which the caller may simply try again later
  // (-32, -31, -30, -2), else 0.
  static int is_generic_retry_error_code(int code);

  // The system select(): its result when 0 or more, else the library code.
  // Every set and the time-out may be null.
  static int select(int descriptor_count, fd_set* read_set, fd_set* write_set,
                    fd_set* exception_set, struct timeval* timeout);

  // The system poll(): the number of entries with events when 0 or more,
  // else the library code. A negative timeout_ms waits without limit.
  static int poll(pollfd* entries, int count, int timeout_ms);

  // Creates a socket, closed on exec, and holds its descriptor: 1 (open
  // count +1), or 0 with no descriptor held. A descriptor held before is
  // overwritten, not closed.
  int open(int family, int type, int protocol);

  // 0 when connected; otherwise the library code (-31 for a non-blocking
  // connect under way).
  int connect(const struct sockaddr* address, unsigned long address_length);

  // 1 when bind() succeeded, else 0.
  int bind_port(const struct sockaddr* address, unsigned long address_length);

  // 1 when listen() succeeded, else 0. The backlog is always 3; the
  // argument is ignored.
  int listen(int unused);

  // Accepts one connection into target (closed on exec; open count +1): 1;
  // on failure the library code, and target is untouched. peer_address and
  // address_length are handed to accept4() as they are (both may be null).
  int accept(quen_network_socket& target, struct sockaddr* peer_address, socklen_t* address_length);

  // The error a non-blocking connect ended with (SO_ERROR) as a library
  // code, 0 when it ended without one; the code of the failure when the
  // error cannot be read.
  int get_pending_error();

  // Sets SO_REUSEADDR: 1 on success, else 0.
  int set_reuse_port_mode();

  // Bytes read (0 at the end of the stream), or the library code. A
  // negative size gives -11 without calling the system.
  int read(char* buffer, int size);

  // Bytes written, possibly fewer than length, or the library code. A
  // negative length gives -11 without calling the system.
  int write(const char* data, int length);

  // Clear or set O_NONBLOCK, keeping the other descriptor flags: 1, or 0
  // after logging the failure (category 2).
  int set_blocking();
  int set_nonblocking();

  // Shuts down both directions when a descriptor is held; it stays held.
  void shutdown();

  // Closes a held descriptor (open count -1); then no descriptor is held.
  // Does nothing when none is held.
  void close();
};

#endif  // QUEN_SOCKET_QUEN_NETWORK_SOCKET_H
