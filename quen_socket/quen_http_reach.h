// How the downloads of an update reach their servers and wait for them:
// the retry schedule, the world the pauses are waited in, the proxies, the
// patience budget and the speed limit (quen_http_downloader.h says what
// each does). One
// value for all of a run's downloads: the update run sets it once and the
// manifest fetch and the installer hand it whole to every downloader they
// make, so no download of the run can reach its server another way.
//
// A plain value; the pointers are not owned and must outlive the
// downloads. Thread safety: as its owner's.

#ifndef QUEN_SOCKET_QUEN_HTTP_REACH_H
#define QUEN_SOCKET_QUEN_HTTP_REACH_H

#include "quen_core/quen_env.h"
#include "quen_socket/quen_http_failure.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_socket/quen_rate_limit.h"
#include "quen_socket/quen_retry_budget.h"

struct quen_http_reach {
  // The pauses before retries (null: no retries).
  quen_http_retry_delay_function retry_delay = quen_http_retry_delay_ms;
  // The clocks, pauses and random numbers of the waits.
  quen_env* env = quen_system_env();
  // null: every request goes straight to its server.
  const quen_http_proxy_settings* proxies = nullptr;
  // The waiting allowed for servers that ask for patience, shared by the
  // run's downloads; null: such answers fail the download.
  quen_retry_budget* retry_budget = nullptr;
  // The speed limit every read of the run's downloads draws from; null:
  // none.
  quen_rate_limit* rate_limit = nullptr;
};

#endif  // QUEN_SOCKET_QUEN_HTTP_REACH_H
