// TCP connects to the addresses of one host, raced as quen_connect_plan
// orders them (Happy Eyeballs): the first connection made wins, the
// attempts still under way are closed.
//
// Each attempt is a non-blocking socket of its address's family; one
// poll() waits for all that are under way, never past the next start or
// the deadline. What became of each attempt is reported, for the log lines
// that name each address tried (quen_connect_failure.h).
//
// Thread safety: no state of its own; the sockets belong to the calling
// thread, which the race blocks until it ends (at the deadline at the
// latest).

#ifndef QUEN_SOCKET_QUEN_CONNECT_RACE_H
#define QUEN_SOCKET_QUEN_CONNECT_RACE_H

#include <vector>

#include "quen_socket/quen_dns_utils.h"
#include "quen_socket/quen_ip_address.h"
#include "quen_socket/quen_network_socket.h"

// How one attempt ended.
enum class quen_attempt_end {
  connected,    // the connection made (the winner)
  failed,       // the connect failed: error says why
  outrun,       // still under way when another attempt connected; closed
  out_of_time,  // still under way at the deadline; closed
};

struct quen_connect_attempt {
  quen_ip_address address;  // port included
  quen_attempt_end end = quen_attempt_end::failed;
  int error = 0;  // library code (quen_network_socket.h) of a failed attempt, else 0
};

// The attempts of one connect, in the order they started.
struct quen_connect_report {
  std::vector<quen_connect_attempt> attempts;
};

// Connects to one of addresses (in the resolver's order) at port (host
// order) before deadline_ms (quen_monotonic_ms; negative: no deadline).
// Returns 1 with *winner holding the connected descriptor (non-blocking;
// its owner closes it) and *winner_address its address; otherwise the
// library code of why none connected, *winner holding no descriptor:
// quen_error_timeout when the deadline passed, else the code of the last
// attempt that failed (quen_error_bad_argument for no addresses). REQUIRES:
// winner holds no descriptor. report, when not null, is filled with every
// attempt started.
int quen_connect_race(const quen_ip_addresses& addresses, int port, long long deadline_ms,
                      quen_network_socket* winner, quen_ip_address* winner_address, quen_connect_report* report);

#endif  // QUEN_SOCKET_QUEN_CONNECT_RACE_H
