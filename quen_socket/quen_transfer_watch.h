// The time limits of one network transfer and the watch that applies them.
//
// A transfer is ended by whichever limit falls due first:
//   idle:      no byte has arrived for idle_ms;
//   low speed: fewer than low_speed_bytes arrived in a window of
//              low_speed_time_ms (in the manner of curl's --speed-limit and
//              --speed-time; windows follow each other from the start, so
//              a transfer that slows down is caught within two windows);
//   total:     the transfer has lasted total_ms.
// A limit of 0 (either low-speed field for that limit) is off. A transfer
// that a speed limit of ours holds back (quen_rate_limit.h) is asked by the
// low-speed limit for no more than half of what that speed lets through in
// a window: our own limit never ends a transfer as too slow.
//
// The watch only decides; its owner waits on the network for at most
// wait_ms at a time, tells it the bytes that arrived, and asks expired.
// Times are milliseconds of one monotonic clock (quen_monotonic_ms), given
// by the caller, so the decisions are testable without waiting.
//
// Thread safety: none; a watch belongs to the thread of its transfer.

#ifndef QUEN_SOCKET_QUEN_TRANSFER_WATCH_H
#define QUEN_SOCKET_QUEN_TRANSFER_WATCH_H

#include <stdint.h>

struct quen_transfer_limits {
  int idle_ms = 30000;
  int low_speed_bytes = 1024;
  int low_speed_time_ms = 60000;
  int total_ms = 0;
};

// Which limit ended a transfer.
enum quen_transfer_limit {
  quen_transfer_within_limits = 0,
  quen_transfer_idle = 1,
  quen_transfer_low_speed = 2,
  quen_transfer_total = 3,
};

class quen_transfer_watch {
 public:
  // Watches a transfer under limits that began at begun_ms (the total limit
  // counts from there) and waits for its first byte from now_ms (the idle
  // and low-speed limits count from there).
  quen_transfer_watch(const quen_transfer_limits& limits, long long begun_ms, long long now_ms);

  // count bytes (0 or more) arrived at now_ms; any byte ends an idle spell.
  void received(int count, long long now_ms);

  // The speed limit that holds the transfer back now, in bytes a second
  // (0 or less: none, the start value); it counts from the next verdict.
  void set_speed_limit(int64_t bytes_per_second) { speed_limit_ = bytes_per_second; }

  // The limit that ends the transfer at now_ms, or quen_transfer_within_
  // limits. A low-speed window that has run its time with enough bytes
  // gives way to the next one here.
  quen_transfer_limit expired(long long now_ms);

  // How long the owner may wait at now_ms before expired must be asked
  // again: 0 to at most cap_ms (cap_ms 0 or more).
  int wait_ms(long long now_ms, int cap_ms) const;

  // Writes one line into line (size bytes) naming the limit and its value,
  // for example "no data arrived for 30 seconds (the idle limit)".
  void describe(quen_transfer_limit limit, char* line, int size) const;

 private:
  // The bytes a low-speed window must bring under the speed limit.
  long long low_speed_bytes() const;

  quen_transfer_limits limits_;
  long long begun_ms_;
  long long last_byte_ms_;
  long long window_start_ms_;
  long long window_bytes_;
  int64_t speed_limit_ = 0;
};

#endif  // QUEN_SOCKET_QUEN_TRANSFER_WATCH_H
