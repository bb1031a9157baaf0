// Downloads that retry as the product does, without its pauses: the
// schedule below, and a scope that makes it the process's default
// (quen_http_default_retry_delay) for the length of a test. Header only:
// a test using it links quen_socket. Use from the test's main thread,
// before any download thread starts.

#ifndef TESTS_SUPPORT_RETRY_PAUSES_H
#define TESTS_SUPPORT_RETRY_PAUSES_H

#include "quen_socket/quen_http_failure.h"

namespace quen_test {

// As many retries as quen_http_retry_delay_ms allows, each at once.
inline int retries_without_pauses(int attempt) { return quen_http_retry_delay_ms(attempt) < 0 ? -1 : 0; }

class NoRetryPauses {
 public:
  NoRetryPauses() : saved_(quen_http_default_retry_delay) { quen_http_default_retry_delay = retries_without_pauses; }
  ~NoRetryPauses() { quen_http_default_retry_delay = saved_; }
  NoRetryPauses(const NoRetryPauses&) = delete;
  NoRetryPauses& operator=(const NoRetryPauses&) = delete;

 private:
  quen_http_retry_delay_function saved_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_RETRY_PAUSES_H
