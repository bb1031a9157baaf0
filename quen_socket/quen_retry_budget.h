// The waiting a run of downloads may spend on servers that ask for
// patience ("Retry-After" with 429 or 503).
//
// The owner of a run makes one budget and hands a pointer to it to every
// download of the run, so that all of them together wait at most its total:
// a server that keeps asking for more cannot hold a run for longer.
//
// Thread safety: none; a budget belongs to the thread of its run.

#ifndef QUEN_SOCKET_QUEN_RETRY_BUDGET_H
#define QUEN_SOCKET_QUEN_RETRY_BUDGET_H

#include <stdint.h>

class quen_retry_budget {
 public:
  // The waiting of one run unless its owner says otherwise.
  static const int64_t kDefaultTotalMs = 30000;

  // A budget of total_ms milliseconds (below 0: none).
  explicit quen_retry_budget(int64_t total_ms = kDefaultTotalMs);

  // Takes ms (0 or more) from the budget when that much is left and
  // returns true; otherwise returns false and takes nothing.
  [[nodiscard]] bool take(int64_t ms);

  // What is left, in milliseconds.
  int64_t left_ms() const { return left_ms_; }

 private:
  int64_t left_ms_;
};

#endif  // QUEN_SOCKET_QUEN_RETRY_BUDGET_H
