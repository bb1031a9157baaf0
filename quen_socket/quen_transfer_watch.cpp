/*
 * Tracks one incoming transfer against three limits, each off when zero or negative: time since
 * the last byte, a minimum byte count per low-speed window, and total duration. received records
 * bytes; expired checks the limits in the order idle, low speed, total, and rolls the low-speed
 * window forward whenever one passes. wait_ms tells the caller how long it may sleep before the
 * next limit could trip, and describe renders the limit that tripped. All times are
 * caller-supplied milliseconds on one clock.
 */
#include "quen_socket/quen_transfer_watch.h"

#include <stdio.h>

namespace {

// Shortens *wait to the time left until due_ms, when that is sooner.
void wait_until(long long due_ms, long long now_ms, long long* wait) {
  long long left = due_ms - now_ms;
  // Example: due 5000, now 4200, wait 1000 gives 800; a due time already past gives 0.
  if (left < *wait) *wait = left < 0 ? 0 : left;
}

double seconds(int ms) { return ms / 1000.0; }

}  // namespace

quen_transfer_watch::quen_transfer_watch(const quen_transfer_limits& limits, long long begun_ms, long long now_ms)
    : limits_(limits), begun_ms_(begun_ms), last_byte_ms_(now_ms), window_start_ms_(now_ms), window_bytes_(0) {}

void quen_transfer_watch::received(int count, long long now_ms) {
  // A read returning 0 or an error leaves the idle clock running.
  if (count <= 0) return;
  last_byte_ms_ = now_ms;
  window_bytes_ += count;
}

quen_transfer_limit quen_transfer_watch::expired(long long now_ms) {
  if (limits_.idle_ms > 0 && now_ms - last_byte_ms_ >= limits_.idle_ms) return quen_transfer_idle;
  if (limits_.low_speed_bytes > 0 && limits_.low_speed_time_ms > 0 &&
      now_ms - window_start_ms_ >= limits_.low_speed_time_ms) {
    // A window that took in enough bytes starts over empty at now_ms, so each window is judged on
    // its own bytes.
    if (window_bytes_ < low_speed_bytes()) return quen_transfer_low_speed;
    window_start_ms_ = now_ms;
    window_bytes_ = 0;
  }
  if (limits_.total_ms > 0 && now_ms - begun_ms_ >= limits_.total_ms) return quen_transfer_total;
  return quen_transfer_within_limits;
}

int quen_transfer_watch::wait_ms(long long now_ms, int cap_ms) const {
  // Each active limit can only shorten the cap, so the result never exceeds cap_ms.
  long long wait = cap_ms;
  if (limits_.idle_ms > 0) wait_until(last_byte_ms_ + limits_.idle_ms, now_ms, &wait);
  if (limits_.low_speed_bytes > 0 && limits_.low_speed_time_ms > 0) {
    wait_until(window_start_ms_ + limits_.low_speed_time_ms, now_ms, &wait);
  }
  if (limits_.total_ms > 0) wait_until(begun_ms_ + limits_.total_ms, now_ms, &wait);
  return static_cast<int>(wait);
}

long long quen_transfer_watch::low_speed_bytes() const {
  if (speed_limit_ <= 0) return limits_.low_speed_bytes;
  // Example: speed_limit_ 4000 and a 10000 ms window give 4000 * 10000 / 2000 = 20000; the smaller
  // of that and low_speed_bytes is the threshold.
  const long long half_a_window = static_cast<long long>(speed_limit_) * limits_.low_speed_time_ms / 2000;
  return half_a_window < limits_.low_speed_bytes ? half_a_window : limits_.low_speed_bytes;
}

void quen_transfer_watch::describe(quen_transfer_limit limit, char* line, int size) const {
  switch (limit) {
    case quen_transfer_idle:
      snprintf(line, size, "no data arrived for %g seconds (the idle limit)", seconds(limits_.idle_ms));
      return;
    case quen_transfer_low_speed:
      snprintf(line, size, "fewer than %lld bytes arrived in %g seconds (the low-speed limit)", low_speed_bytes(),
               seconds(limits_.low_speed_time_ms));
      return;
    case quen_transfer_total:
      snprintf(line, size, "it took longer than %g seconds (the time limit)", seconds(limits_.total_ms));
      return;
    default:
      snprintf(line, size, "it is within its limits");
      return;
  }
}
