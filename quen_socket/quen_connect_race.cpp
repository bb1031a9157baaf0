/*
 * Runs the plan of quen_connect_plan.h against real non-blocking sockets. A race object owns one
 * socket and one report entry per planned attempt, asks the plan for a step at a fresh monotonic
 * time, and carries it out. Starting an attempt opens a socket and connects it; waiting polls
 * every started socket still under way for writability and reads its pending error. Each end goes
 * back to the plan through fail() or win() before the next call of next(). On a final step the
 * attempts still open are closed and their entries marked, and the destructor closes the sockets
 * that remain.
 */
#include "quen_socket/quen_connect_race.h"

#include <limits.h>

#include "quen_core/quen_clock.h"
#include "quen_socket/quen_connect_plan.h"

namespace {

// The sockets of one race and how each attempt ended so far.
class race {
 public:
  // The plan is built first, because plan_ is declared before sockets_ and attempts_; its
  // attempt_count() then sizes both vectors with one slot per address.
  race(const quen_ip_addresses& addresses, int port, long long deadline_ms)
      : plan_(with_port(addresses, port), quen_monotonic_ms(), deadline_ms),
        sockets_(plan_.attempt_count()),
        attempts_(plan_.attempt_count()) {}

  // run() moves the winner's descriptor out and sets its slot to -1, so only the sockets of the
  // other attempts are closed here.
  ~race() {
    for (quen_network_socket& socket : sockets_) socket.close();
  }

  // Each pass reads the clock again before asking the plan. result starts as
  // quen_error_bad_argument, and each final step sets it before the loop ends.
  int run(quen_network_socket* winner, quen_ip_address* winner_address, quen_connect_report* report) {
    int result = quen_error_bad_argument;
    for (bool going = true; going;) {
      const long long now = quen_monotonic_ms();
      int attempt = -1;
      int64_t until_ms = -1;
      switch (plan_.next(now, &attempt, &until_ms)) {
        case quen_connect_step::start_attempt:
          start(attempt, now);
          break;
        case quen_connect_step::wait:
          wait(now, until_ms);
          break;
        // close_under_way skips won_, so the winner keeps its socket while every other open
        // attempt is closed and marked outrun.
        case quen_connect_step::connected:
          close_under_way(quen_attempt_end::outrun);
          // The descriptor changes hands here, and the slot is cleared so the destructor leaves
          // the winner open.
          winner->descriptor = sockets_[attempt].descriptor;
          sockets_[attempt].descriptor = -1;
          *winner_address = plan_.attempt_address(attempt);
          result = 1;
          going = false;
          break;
        // last_error_ keeps its initial quen_error_bad_argument when no attempt failed, as with an
        // empty address list.
        case quen_connect_step::all_failed:
          result = last_error_;
          going = false;
          break;
        case quen_connect_step::out_of_time:
          close_under_way(quen_attempt_end::out_of_time);
          result = quen_error_timeout;
          going = false;
          break;
      }
    }
    // Only the first started() entries were filled by start(); the attempts never started are left
    // out of the report.
    if (report) report->attempts.assign(attempts_.begin(), attempts_.begin() + plan_.started());
    return result;
  }

 private:
  // The list is taken by value, so the caller's addresses keep their ports and the plan gets
  // copies with port set.
  static quen_ip_addresses with_port(quen_ip_addresses addresses, int port) {
    for (quen_ip_address& address : addresses) address.set_port(port);
    return addresses;
  }

  // An attempt is under way while its socket holds a descriptor and it has not won; the winner
  // keeps its descriptor until run() moves it out.
  bool under_way(int attempt) const { return sockets_[attempt].descriptor != -1 && attempt != won_; }

  void fail(int attempt, int code, long long now) {
    sockets_[attempt].close();
    attempts_[attempt].end = quen_attempt_end::failed;
    attempts_[attempt].error = code;
    last_error_ = code;
    plan_.failed(attempt, now);
  }

  void win(int attempt) {
    attempts_[attempt].end = quen_attempt_end::connected;
    won_ = attempt;
    plan_.connected(attempt);
  }

  void start(int attempt, long long now) {
    const quen_ip_address& address = plan_.attempt_address(attempt);
    attempts_[attempt].address = address;
    quen_network_socket& socket = sockets_[attempt];
    // A socket that cannot be opened fails the attempt at once, so the plan can start the next one
    // without waiting the attempt delay.
    if (!socket.open(address.family(), SOCK_STREAM, 0)) {
      fail(attempt, quen_error_no_descriptors, now);
      return;
    }
    socket.set_nonblocking();
    const int code = socket.connect(address.socket_address(), address.socket_length());
    // A non-blocking connect that completes at once wins. A retry code or quen_error_already_done
    // means the connect is still in progress, so the attempt stays under way for wait() to poll.
    // Any other code fails it.
    if (code == 0 || code == quen_error_is_connected) {
      win(attempt);
    } else if (!quen_network_socket::is_generic_retry_error_code(code) && code != quen_error_already_done) {
      fail(attempt, code, now);
    }
  }

  // Waits for the attempts under way until until_ms (-1: until one ends)
  // and takes in those that ended.
  void wait(long long now, int64_t until_ms) {
    // entries and numbers run in step: numbers[k] is the attempt whose socket is entries[k].
    std::vector<pollfd> entries;
    std::vector<int> numbers;
    for (int i = 0; i < plan_.started(); ++i) {
      if (!under_way(i)) continue;
      entries.push_back(pollfd{sockets_[i].descriptor, POLLOUT, 0});
      numbers.push_back(i);
    }
    // until_ms - now may not fit an int when the deadline is far off, so it is capped at INT_MAX.
    // Example: until_ms = now + 300 waits 300 ms, while -1 waits until some attempt ends.
    long long left = until_ms < 0 ? -1 : until_ms - now;
    if (left > INT_MAX) left = INT_MAX;
    const int ready = quen_network_socket::poll(entries.data(), static_cast<int>(entries.size()),
                                                left < 0 ? -1 : static_cast<int>(left));
    const long long after = quen_monotonic_ms();
    if (ready < 0 && !quen_network_socket::is_generic_retry_error_code(ready)) {
      // The wait itself failed: no attempt can be told to have ended.
      for (int number : numbers) fail(number, ready, after);
      return;
    }
    // After a timeout or an interrupted poll nothing has ended; the next call of next(), with a
    // later time, decides whether to start another attempt or give up.
    if (ready <= 0) return;  // the time ran out, or a signal: the plan decides
    for (size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].revents == 0) continue;
      // A connect that ended shows as writable; how it ended is its
      // pending error.
      const int pending = sockets_[numbers[k]].get_pending_error();
      // Writable with no pending error is a connection. It wins and the scan stops; other ready
      // entries stay under way and are closed as outrun.
      if (pending == 0 && (entries[k].revents & POLLOUT) != 0) {
        win(numbers[k]);
        return;
      }
      // An entry that is flagged but writable with no pending error, for instance with only
      // POLLERR or POLLHUP, still fails, with quen_error_connection_reset as its code.
      fail(numbers[k], pending != 0 ? pending : quen_error_connection_reset, after);
    }
  }

  // Only attempts still open are marked; the ones already ended keep their failed or connected
  // entry.
  void close_under_way(quen_attempt_end end) {
    for (int i = 0; i < plan_.started(); ++i) {
      if (!under_way(i)) continue;
      sockets_[i].close();
      attempts_[i].end = end;
    }
  }

  quen_connect_plan plan_;
  std::vector<quen_network_socket> sockets_;
  std::vector<quen_connect_attempt> attempts_;
  int last_error_ = quen_error_bad_argument;
  int won_ = -1;
};

}  // namespace

// The race lives for this one call, so its destructor has closed every losing socket by the time
// the result is returned.
int quen_connect_race(const quen_ip_addresses& addresses, int port, long long deadline_ms,
                      quen_network_socket* winner, quen_ip_address* winner_address, quen_connect_report* report) {
  race attempts(addresses, port, deadline_ms);
  return attempts.run(winner, winner_address, report);
}
