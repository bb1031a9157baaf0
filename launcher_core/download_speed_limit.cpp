#include "launcher_core/download_speed_limit.h"

namespace {

// The options screen's steps, slowest first; after the last comes no limit.
const int64_t kSteps[] = {256000, 512000, 1000000, 2000000, 5000000};

// Where the reader of a limit's text is.
enum class limit_position {
  digits,  // in the number (at least one digit read once past it)
  suffix,  // after the letter of thousands or millions
};

}  // namespace

bool download_speed_limit_parse(const char* text, int64_t* bytes_per_second) {
  int64_t value = 0;
  int digits = 0;
  limit_position position = limit_position::digits;
  for (const char* at = text; *at; ++at) {
    const char c = *at;
    if (position == limit_position::suffix) return false;
    if (c >= '0' && c <= '9') {
      // Beyond the most, whatever follows: no need to read on.
      value = value * 10 + (c - '0');
      if (value > kDownloadSpeedLimitMost) return false;
      ++digits;
      continue;
    }
    if (digits == 0) return false;
    int64_t unit = 0;
    if (c == 'k' || c == 'K') unit = 1000;
    if (c == 'm' || c == 'M') unit = 1000000;
    if (unit == 0 || value > kDownloadSpeedLimitMost / unit) return false;
    value *= unit;
    position = limit_position::suffix;
  }
  if (digits == 0) return false;
  if (value != 0 && (value < kDownloadSpeedLimitLeast || value > kDownloadSpeedLimitMost)) return false;
  *bytes_per_second = value;
  return true;
}

int64_t download_speed_limit_next_step(int64_t current) {
  if (current <= 0) return kSteps[0];
  for (int64_t step : kSteps) {
    if (step > current) return step;
  }
  return 0;
}
