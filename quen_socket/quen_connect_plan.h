// The order and timing of the connection attempts to a host with several
// addresses (Happy Eyeballs, RFC 8305), as plain logic without sockets.
//
// The addresses come in the resolver's order (quen_dns_utils.h). The
// attempts take them with the two families interleaved, beginning with the
// family of the first (RFC 8305, section 4: v6, v4, v6, v4, ... when the
// resolver put IPv6 first), each address once. The first attempt starts at
// once; each next one when the one before has been under way for
// kQuenConnectAttemptDelayMs (250 ms) without an answer, while the earlier
// ones go on, or at once when an attempt fails (a refused connection moves
// on without waiting). The first attempt that connects wins; the owner
// closes the others. The whole connect ends at the deadline: attempts
// still under way then are given up.
//
// The owner drives it: it asks next() what to do at the time it passes in
// (its own clock, so a test passes a made-up one), does it, and reports
// each attempt that ended (failed, connected). quen_connect_race.h drives
// it with real sockets.
//
// Thread safety: none; a plan belongs to one thread.

#ifndef QUEN_SOCKET_QUEN_CONNECT_PLAN_H
#define QUEN_SOCKET_QUEN_CONNECT_PLAN_H

#include <stdint.h>

#include <vector>

#include "quen_socket/quen_ip_address.h"

// How long an attempt goes on alone before the next one starts beside it.
constexpr int kQuenConnectAttemptDelayMs = 250;

// What the owner of a plan does next.
enum class quen_connect_step {
  start_attempt,  // start the attempt next() named, then ask again
  wait,           // wait for an attempt under way to end, until the time next() named
  connected,      // an attempt connected (the winner); close the others
  all_failed,     // every address was tried and every attempt failed
  out_of_time,    // the deadline passed; give up the attempts under way
};

class quen_connect_plan {
 public:
  // A plan for addresses (in the resolver's order; none gives all_failed
  // at once) made at now_ms, ending at deadline_ms (negative: never).
  quen_connect_plan(const std::vector<quen_ip_address>& addresses, int64_t now_ms, int64_t deadline_ms);

  // The step to take at now_ms. For start_attempt, *attempt is the number
  // of the attempt to start (0, 1, ...; attempt_address says where), which
  // counts as started from now_ms on; for wait, *until_ms is when to ask
  // again at the latest (-1: once an attempt ends); for connected, *attempt
  // is the winner. Other outputs are left alone.
  [[nodiscard]] quen_connect_step next(int64_t now_ms, int* attempt, int64_t* until_ms);

  // The attempt under way ended without a connection at now_ms.
  void failed(int attempt, int64_t now_ms);
  // The attempt under way connected: it wins, unless another won before.
  void connected(int attempt);

  // The address of attempt (0 .. attempt_count() - 1), port as given.
  const quen_ip_address& attempt_address(int attempt) const { return order_[attempt]; }
  int attempt_count() const { return static_cast<int>(order_.size()); }
  // Attempts started so far.
  int started() const { return started_; }

 private:
  std::vector<quen_ip_address> order_;
  std::vector<bool> ended_;
  int64_t deadline_ms_;
  int64_t next_start_ms_;  // when the next attempt starts, if one is left
  int started_ = 0;
  int winner_ = -1;
};

#endif  // QUEN_SOCKET_QUEN_CONNECT_PLAN_H
