#include "quen_socket/quen_rate_limit.h"

#include <utility>

namespace {

// One byte in the bucket's unit.
const int64_t kByte = 1000;

int64_t at_least(int64_t value, int64_t least) { return value > least ? value : least; }

}  // namespace

quen_rate_limit::quen_rate_limit(quen_env* env, quen_rate_source bytes_per_second)
    : env_(env), source_(std::move(bytes_per_second)) {}

int64_t quen_rate_limit::capacity(int64_t rate) { return at_least(rate * kBurstMs, kByte); }

void quen_rate_limit::refill(int64_t rate, int64_t now_ms) {
  const int64_t full = capacity(rate);
  if (rate_ <= 0) {
    tokens_ = full;
  } else {
    // Beyond the time that fills an empty bucket, waiting adds nothing (and
    // the product could overflow after a long one).
    int64_t elapsed = now_ms - filled_ms_;
    if (elapsed > full / rate + 1) elapsed = full / rate + 1;
    if (elapsed > 0) tokens_ += rate * elapsed;
    if (tokens_ > full) tokens_ = full;
  }
  rate_ = rate;
  filled_ms_ = now_ms;
}

int quen_rate_limit::grant(int wanted) {
  if (wanted < 1) return wanted;
  for (;;) {
    const int64_t rate = source_();
    if (rate <= 0) {
      rate_ = 0;
      return wanted;
    }
    refill(rate, env_->monotonic_ms());
    const int64_t want = static_cast<int64_t>(wanted) * kByte;
    const int64_t slice = at_least(rate * kSliceMs, kByte);
    const int64_t needed = want < slice ? want : slice;
    if (tokens_ >= needed) {
      const int64_t held = tokens_ / kByte;
      const int granted = held < wanted ? static_cast<int>(held) : wanted;
      tokens_ -= static_cast<int64_t>(granted) * kByte;
      return granted;
    }
    // At most a slice's time (or a byte's, below 50 bytes a second).
    env_->sleep_ms(static_cast<int>((needed - tokens_ + rate - 1) / rate));
  }
}

void quen_rate_limit::give_back(int unused) {
  if (unused <= 0 || rate_ <= 0) return;
  tokens_ += static_cast<int64_t>(unused) * kByte;
  const int64_t full = capacity(rate_);
  if (tokens_ > full) tokens_ = full;
}
