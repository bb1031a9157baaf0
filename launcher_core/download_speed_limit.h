// The player's download speed limit: how a setting is written (in
// launcher.cfg and on the command line), the range it may take, and the
// steps the options screen goes through.
//
// A limit is a number of bytes a second; 0 is no limit. Its text is a
// whole decimal number, optionally followed by "k" (thousands) or "M"
// (millions), either letter in either case, as in the status line's units
// (transfer_rate.h): "256000" and "256k" are the same limit, "5M" is
// 5000000. A limit other than 0 lies from kDownloadSpeedLimitLeast to
// kDownloadSpeedLimitMost.
//
// Thread safety: no state; any thread.

#ifndef LAUNCHER_CORE_DOWNLOAD_SPEED_LIMIT_H
#define LAUNCHER_CORE_DOWNLOAD_SPEED_LIMIT_H

#include <stdint.h>

// 1 kB/s: slower, even a small manifest would not arrive within the one
// minute its fetch may take.
const int64_t kDownloadSpeedLimitLeast = 1000;
// 10 GB/s: faster than any line.
const int64_t kDownloadSpeedLimitMost = 10000000000LL;

// Reads text (the whole of it) as a limit into *bytes_per_second. Returns
// false, *bytes_per_second untouched, for an empty text, anything else
// than digits and one suffix at the end, or a limit out of range.
[[nodiscard]] bool download_speed_limit_parse(const char* text, int64_t* bytes_per_second);

// The step of the options screen after current: 256 kB/s, 512 kB/s,
// 1 MB/s, 2 MB/s, 5 MB/s, then no limit (0), then 256 kB/s again; a limit
// between two steps goes to the next higher one, and one above the highest
// to no limit.
int64_t download_speed_limit_next_step(int64_t current);

#endif  // LAUNCHER_CORE_DOWNLOAD_SPEED_LIMIT_H
