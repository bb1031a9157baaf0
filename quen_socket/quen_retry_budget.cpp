/*
 * Holds a run's remaining retry wait; a take that would overdraw it is refused whole.
 */
#include "quen_socket/quen_retry_budget.h"

quen_retry_budget::quen_retry_budget(int64_t total_ms) : left_ms_(total_ms > 0 ? total_ms : 0) {}

bool quen_retry_budget::take(int64_t ms) {
  if (ms < 0 || ms > left_ms_) return false;
  left_ms_ -= ms;
  return true;
}
