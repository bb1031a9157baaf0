// The download speed limit of a run: a token bucket that every read of the
// run's downloads draws from, so that together they take no more bytes a
// second than the limit, in even reads rather than in bursts and pauses.
//
// Bytes flow into the bucket at the limit's rate and collect up to
// kBurstMs worth of it (it starts full). A read asks grant() for the bytes
// it wants and is given what the bucket holds, never more than it wants;
// when the bucket holds less than a slice (kSliceMs worth of the rate, at
// least one byte) or what the read wants, grant() first pauses, through the
// world it was given, until it does. So a download at 100 kB/s reads about
// 2 kB fifty times a second, one at 5 MB/s about 100 kB. A read that got
// fewer bytes than it was granted gives the rest back.
//
// The limit is asked of its source at every grant, so it may change between
// two reads (the player chooses another while a run goes on); 0 or less is
// no limit: grant() then gives what is wanted at once, and the bucket is
// full again when a limit returns.
//
// Thread safety: none. A limit belongs to the thread of its run; the source
// is called on that thread and must be safe to call there.

#ifndef QUEN_SOCKET_QUEN_RATE_LIMIT_H
#define QUEN_SOCKET_QUEN_RATE_LIMIT_H

#include <stdint.h>

#include <functional>

#include "quen_core/quen_env.h"

// Gives the limit now, in bytes a second (0 or less: none).
typedef std::function<int64_t()> quen_rate_source;

class quen_rate_limit {
 public:
  // The bytes a pause waits for, and the most the bucket holds, in
  // milliseconds of the rate.
  static const int kSliceMs = 20;
  static const int kBurstMs = 100;

  // env (not owned, must outlive the limit) gives the clock and the pauses.
  quen_rate_limit(quen_env* env, quen_rate_source bytes_per_second);

  // The limit now, as its source gives it (0 or less: none).
  int64_t bytes_per_second() const { return source_(); }

  // Waits until a read may go on and returns how many bytes it may take:
  // from 1 to wanted (wanted when below 1: nothing is drawn then).
  [[nodiscard]] int grant(int wanted);

  // Puts back unused bytes (0 or more) of the last grant that were not
  // read.
  void give_back(int unused);

 private:
  // Adds what flowed in at rate up to now_ms, up to the bucket's size.
  void refill(int64_t rate, int64_t now_ms);
  // The bucket's size at rate, in thousandths of a byte.
  static int64_t capacity(int64_t rate);

  quen_env* env_;
  quen_rate_source source_;
  // What the bucket holds, in thousandths of a byte (a rate in bytes a
  // second flows in at exactly that many a millisecond); the rate it was
  // last filled at (0: none, the bucket is full at the next grant) and
  // when.
  int64_t tokens_ = 0;
  int64_t rate_ = 0;
  int64_t filled_ms_ = 0;
};

#endif  // QUEN_SOCKET_QUEN_RATE_LIMIT_H
