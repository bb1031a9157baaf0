#include "quen_socket/quen_http_failure.h"

int quen_http_failure_is_retryable(quen_http_failure failure) {
  return failure == quen_http_failure_connect || failure == quen_http_failure_connection;
}

int quen_http_retry_delay_ms(int attempt) {
  static const int kDelays[] = {1000, 3000};
  if (attempt < 1 || attempt > static_cast<int>(sizeof kDelays / sizeof kDelays[0])) return -1;
  return kDelays[attempt - 1];
}

