/*
 * Sorts failures into those worth retrying, gives the fixed retry schedule and spreads each
 * scheduled pause at random.
 */
#include "quen_socket/quen_http_failure.h"

#include <limits.h>

int quen_http_failure_is_retryable(quen_http_failure failure) {
  return failure == quen_http_failure_connect || failure == quen_http_failure_connection;
}

int quen_http_retry_delay_ms(int attempt) {
  static const int kDelays[] = {1000, 3000};
  // Attempt 1 gives 1000 and attempt 2 gives 3000; 0, 3 or more give -1.
  if (attempt < 1 || attempt > static_cast<int>(sizeof kDelays / sizeof kDelays[0])) return -1;
  return kDelays[attempt - 1];
}


int quen_http_jittered_pause_ms(quen_env* env, int scheduled_ms) {
  if (scheduled_ms <= 0) return 0;
  // Doubled in 64 bits so it cannot overflow. With 3000, random_below(6001) draws from 0 to 6000.
  const uint64_t most = 2 * static_cast<uint64_t>(scheduled_ms);
  const uint64_t pause = env->random_below(most + 1);
  return pause < INT_MAX ? static_cast<int>(pause) : INT_MAX;
}
