/*
 * Schedules a connect race over several addresses. The constructor alternates them between address
 * families, and the caller loops on next, which says whether to start an attempt, wait until a
 * time, or stop. failed and connected report each attempt's outcome back, and a failure lets the
 * next address start at once.
 */
#include "quen_socket/quen_connect_plan.h"

namespace {

// addresses with the families interleaved, beginning with the first's.
std::vector<quen_ip_address> interleaved(const std::vector<quen_ip_address>& addresses) {
  std::vector<quen_ip_address> first_family;
  std::vector<quen_ip_address> other_family;
  // Partitions by the first address's family, then alternates: [A4, B4, C6] becomes A4, C6, B4.
  for (const quen_ip_address& address : addresses) {
    (address.family() == addresses[0].family() ? first_family : other_family).push_back(address);
  }
  std::vector<quen_ip_address> order;
  for (size_t i = 0; i < first_family.size() || i < other_family.size(); ++i) {
    if (i < first_family.size()) order.push_back(first_family[i]);
    if (i < other_family.size()) order.push_back(other_family[i]);
  }
  return order;
}

}  // namespace

quen_connect_plan::quen_connect_plan(const std::vector<quen_ip_address>& addresses, int64_t now_ms,
                                     int64_t deadline_ms)
    : order_(addresses.empty() ? addresses : interleaved(addresses)),
      ended_(order_.size(), false),
      deadline_ms_(deadline_ms),
      next_start_ms_(now_ms) {}

quen_connect_step quen_connect_plan::next(int64_t now_ms, int* attempt, int64_t* until_ms) {
  if (winner_ >= 0) {
    *attempt = winner_;
    return quen_connect_step::connected;
  }
  bool under_way = false;
  for (int i = 0; i < started_; ++i) under_way = under_way || !ended_[i];
  const bool more = started_ < attempt_count();
  if (!more && !under_way) return quen_connect_step::all_failed;
  if (deadline_ms_ >= 0 && now_ms >= deadline_ms_) return quen_connect_step::out_of_time;
  // With nothing under way there is nothing to wait for, so the next address starts at once.
  if (more && (now_ms >= next_start_ms_ || !under_way)) {
    *attempt = started_++;
    next_start_ms_ = now_ms + kQuenConnectAttemptDelayMs;
    return quen_connect_step::start_attempt;
  }
  int64_t until = more ? next_start_ms_ : -1;
  // The wait ends at the next start or the deadline, whichever comes first: with the next start at
  // 1250 and the deadline at 1100, until_ms is 1100. It is -1 when neither applies.
  if (deadline_ms_ >= 0 && (until < 0 || deadline_ms_ < until)) until = deadline_ms_;
  *until_ms = until;
  return quen_connect_step::wait;
}

void quen_connect_plan::failed(int attempt, int64_t now_ms) {
  if (attempt < 0 || attempt >= started_) return;
  ended_[attempt] = true;
  // The next address need not wait for an attempt that is over.
  next_start_ms_ = now_ms;
}

void quen_connect_plan::connected(int attempt) {
  // Only the first reported connection becomes the winner.
  if (attempt < 0 || attempt >= started_ || winner_ >= 0) return;
  ended_[attempt] = true;
  winner_ = attempt;
}
