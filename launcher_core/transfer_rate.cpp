/*
 * Builds the download status line and the speed behind it. transfer_rate::add keeps a deque of
 * (time, bytes) samples reaching just past kWindowMs back. bytes_per_second averages from the
 * oldest sample to the newest. status_text passes the latest bytes, the total and that speed to
 * transfer_status_text, which joins the share or byte count, the speed, the time left and the
 * limit.
 */
#include "launcher_core/transfer_rate.h"

#include <math.h>
#include <stdio.h>

namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

// bytes (a size, or with "/s" a speed) in decimal units.
std::string amount(double bytes) {
  // Decimal thresholds: 999 bytes gives "999 B", 1500 gives "1.5 kB".
  if (bytes < 1000) return formatted("%.0f B", bytes);
  if (bytes < 1e6) return formatted("%.1f kB", bytes / 1e3);
  if (bytes < 1e9) return formatted("%.1f MB", bytes / 1e6);
  return formatted("%.1f GB", bytes / 1e9);
}

std::string time_left(double seconds) {
  // Rounds up: 12.2 s gives "13 s left", 61 s gives "2 min left", and exactly 3600 s still gives
  // "60 min left".
  if (seconds < 60) return formatted("%.0f s left", ceil(seconds));
  if (seconds <= 3600) return formatted("%.0f min left", ceil(seconds / 60));
  return "more than an hour left";
}

// The share done, the speed and the time left.
std::string progress_text(long long done, long long total, double bytes_per_second) {
  std::string text = "Downloading - ";
  // With a total of 0 or less, the byte count replaces the share: 2500000 bytes done gives "2.5
  // MB".
  text += total > 0 ? formatted("%.1f%%", 100.0 * static_cast<double>(done) / static_cast<double>(total))
                    : amount(static_cast<double>(done));
  if (bytes_per_second < 0) return text;
  // A known speed below one byte a second reads as stalled, and no speed or time left is shown.
  if (bytes_per_second < 1) return text + " - stalled";
  text += " - " + amount(bytes_per_second) + "/s";
  // 10000000 bytes left at 2000000 bytes a second gives " - 5 s left"; a finished or unsized
  // download shows no time left.
  if (total > 0 && done < total) text += " - " + time_left(static_cast<double>(total - done) / bytes_per_second);
  return text;
}

}  // namespace

std::string transfer_status_text(long long done, long long total, double bytes_per_second, long long limit) {
  const std::string text = progress_text(done, total, bytes_per_second);
  return limit > 0 ? text + " - limited to " + transfer_speed_limit_text(limit) : text;
}

std::string transfer_speed_limit_text(long long bytes_per_second) {
  if (bytes_per_second <= 0) return "no limit";
  std::string text = amount(static_cast<double>(bytes_per_second));
  // Drops ".0" from a whole figure: 256000 formats as "256.0 kB" and ends as "256 kB/s", while
  // 1500000 stays "1.5 MB/s".
  const size_t whole = text.find(".0 ");
  if (whole != std::string::npos) text.erase(whole, 2);
  return text + "/s";
}

void transfer_rate::add(long long done, long long total, long long now_ms) {
  // A smaller done, or an earlier time than the last sample, clears the samples, so a restarted
  // download's speed is not mixed with the old one.
  if (!samples_.empty() && (done < samples_.back().done || now_ms < samples_.back().ms)) samples_.clear();
  total_ = total;
  samples_.push_back({now_ms, done});
  // Keep one sample at or before the window's start, so that the window is
  // spanned whole.
  while (samples_.size() > 2 && samples_[1].ms <= now_ms - kWindowMs) samples_.pop_front();
}

double transfer_rate::bytes_per_second() const {
  if (samples_.size() < 2) return -1;
  const sample& first = samples_.front();
  const sample& last = samples_.back();
  // Samples at 0 ms with 0 bytes and at 2000 ms with 4000000 bytes give 2000000 bytes a second; a
  // span under kLeastSpanMs gives -1.
  const long long span_ms = last.ms - first.ms;
  if (span_ms < kLeastSpanMs) return -1;
  return static_cast<double>(last.done - first.done) * 1000.0 / static_cast<double>(span_ms);
}

std::string transfer_rate::status_text(long long limit) const {
  // Before any add, the stored total (-1 at first) makes the line "Downloading - 0 B", with no
  // speed.
  if (samples_.empty()) return transfer_status_text(0, total_, -1, limit);
  return transfer_status_text(samples_.back().done, total_, bytes_per_second(), limit);
}
