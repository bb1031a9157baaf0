// The downloader's retries: after failures another attempt may cure, on
// the retry schedule with full jitter, and after servers that ask for
// patience, within the run's budget.

#include <limits.h>
#include <stdio.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_http_retry_after.h"

namespace {

// Category passed to library_code_notify for every retry and patience line in this file.
const int kCategoryWarning = 2;
// The least a server's "ask again later" is taken to mean.
const long long kLeastAskedWaitMs = 1000;

}  // namespace

// Runs attempts until one succeeds, a redirect is to be followed, or no retry can cure the
// failure. Waits a server asked for go back to the loop without advancing attempt, so they never
// use up reach.retry_delay's schedule.
int quen_http_downloader::fetch_with_retries(long long begun_ms) {
  for (int attempt = 1;;) {
    int result = fetch_once(begun_ms);
    // A redirect comes back as 0 with redirect_status set; the caller follows it, so it is never
    // retried here.
    if (result || redirect_status) return result;
    if (asked_wait_ms >= 0) {
      if (!wait_as_asked()) return 0;
      continue;
    }
    if (!may_retry()) return 0;
    // Without a schedule there is no retry; a negative delay means the schedule is spent.
    int delay_ms = reach.retry_delay ? reach.retry_delay(attempt++) : -1;
    if (delay_ms < 0) return 0;
    // A body that had begun comes again from its first byte.
    if (received_length > body_offset && !restart_callback(callback_owner)) return 0;
    pause_before_retry(delay_ms);
  }
}

int quen_http_downloader::may_retry() {
  // A refused certificate is not retried even when the failure kind allows it, since the same
  // certificate would come back.
  if (!quen_http_failure_is_retryable(failure) || certificate_refused) return 0;
  // Bytes held before a ranged request are not this attempt's.
  return received_length == body_offset || (data_callback && restart_callback);
}

void quen_http_downloader::pause_before_retry(int delay_ms) {
  const char* why = failure == quen_http_failure_connect ? "the server could not be reached"
                    : received_length > body_offset     ? "the connection broke during the body, which starts over"
                                                        : "the connection broke before the body";
  // The pause is drawn from 0 to twice delay_ms.
  const int pause_ms = quen_http_jittered_pause_ms(reach.env, delay_ms);
  Buffer url;
  quen_http_url_text(target, &url);
  char line[Buffer::kSize + 200];
  snprintf(line, sizeof line, "Retrying the download of '%s' in %g s: %s.", url.text, pause_ms / 1000.0, why);
  library_code_notify(line, kCategoryWarning, 0);
  reach.env->sleep_ms(pause_ms);
}

void quen_http_downloader::note_asked_wait(const processor& p) {
  int64_t seconds;
  // Without a budget, another status or an unreadable Retry-After, asked_wait_ms is left as it
  // was.
  if (!reach.retry_budget || (p.status_code != 429 && p.status_code != 503) ||
      !quen_http_parse_retry_after(p.retry_after, reach.env->unix_seconds(), &seconds)) {
    return;
  }
  asked_wait_ms = seconds * 1000;
  asked_status = p.status_code;
}

int quen_http_downloader::wait_as_asked() {
  // Floor of 1 s: a Retry-After of 0 still waits 1000 ms; an asked 2000 ms becomes a wait of 2000
  // ms plus a random share of up to 2000 ms more.
  const long long asked_ms = asked_wait_ms > kLeastAskedWaitMs ? asked_wait_ms : kLeastAskedWaitMs;
  const long long wait_ms = asked_ms + static_cast<long long>(reach.env->random_below(asked_ms + 1));
  Buffer url;
  quen_http_url_text(target, &url);
  char line[Buffer::kSize + 300];
  if (!reach.retry_budget->take(wait_ms)) {
    snprintf(line, sizeof line,
             "Not asking for '%s' again: the server asked for %g s of patience (HTTP status %d), more than the "
             "%g s of waiting left in this run.",
             url.text, asked_wait_ms / 1000.0, asked_status, reach.retry_budget->left_ms() / 1000.0);
    library_code_notify(line, kCategoryWarning, 0);
    return 0;
  }
  snprintf(line, sizeof line,
           "Retrying the download of '%s' in %g s: the server asked for %g s of patience (HTTP status %d).",
           url.text, wait_ms / 1000.0, asked_wait_ms / 1000.0, asked_status);
  library_code_notify(line, kCategoryWarning, 0);
  // sleep_ms takes an int, so a longer wait is clamped to INT_MAX.
  reach.env->sleep_ms(wait_ms < INT_MAX ? static_cast<int>(wait_ms) : INT_MAX);
  return 1;
}
