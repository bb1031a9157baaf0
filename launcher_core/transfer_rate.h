// The speed of a download and the time it has left, for the status line.
//
// A transfer_rate is told the progress of one download (bytes done, the
// whole size, and the time by a monotonic clock) and keeps the last few
// seconds of it, so that the speed it gives is an average over that window
// (kWindowMs): steady enough to read while blocks arrive unevenly. The text
// it gives is the status line, for example
//   "Downloading - 35.0% - 2.1 MB/s - 12 s left"
// (speeds in decimal units: kB/s is 1000 bytes a second). Until a second
// of progress has been seen the speed is unknown and only the share done
// is shown; a download that moved nothing over the window is "stalled";
// more than an hour left is said so rather than counted; a download of
// unknown size shows the bytes done in place of the share. Under a speed
// limit of the player's the line ends in what it is, for example
//   "Downloading - 35.0% - 256.0 kB/s - 5 s left - limited to 256 kB/s"
//
// No display, no clock of its own: the owner passes the times in.
//
// Thread safety: none; an object belongs to the thread that feeds it.

#ifndef LAUNCHER_CORE_TRANSFER_RATE_H
#define LAUNCHER_CORE_TRANSFER_RATE_H

#include <deque>
#include <string>

// The status line for done of total bytes (total below 1: unknown) at
// bytes_per_second (below 0: not known yet), under a speed limit of
// limit bytes a second (0 or less: none).
std::string transfer_status_text(long long done, long long total, double bytes_per_second, long long limit = 0);

// A speed limit in the status line's units, as the player reads it:
// "256 kB/s", "1.5 MB/s" (no ".0" for a whole number), or "no limit" for 0
// or less.
std::string transfer_speed_limit_text(long long bytes_per_second);

class transfer_rate {
 public:
  // The span the speed is averaged over, and the least span that gives one.
  static const long long kWindowMs = 5000;
  static const long long kLeastSpanMs = 1000;

  // done of total bytes at now_ms. A done below the last one (the download
  // started over) forgets what came before.
  void add(long long done, long long total, long long now_ms);

  // Bytes a second over the window, or -1 while less than kLeastSpanMs of
  // progress has been seen.
  double bytes_per_second() const;

  // The status line for the last progress under limit (transfer_status_text).
  std::string status_text(long long limit = 0) const;

 private:
  struct sample {
    long long ms;
    long long done;
  };
  // Oldest first; the first one may lie before the window, to span it.
  std::deque<sample> samples_;
  long long total_ = -1;
};

#endif  // LAUNCHER_CORE_TRANSFER_RATE_H
