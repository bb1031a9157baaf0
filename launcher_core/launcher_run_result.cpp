/*
 * Holds each result's status line in code order, so kLines[code] is that code's line.
 */
#include "launcher_core/launcher_run_result.h"

namespace {

const char* const kLines[] = {
#define LAUNCHER_RUN_RESULT_LINE(code, line) line,
    LAUNCHER_RUN_RESULTS(LAUNCHER_RUN_RESULT_LINE)
#undef LAUNCHER_RUN_RESULT_LINE
};

}  // namespace

const char* launcher_run_result_line(int result) {
  const int count = static_cast<int>(sizeof(kLines) / sizeof(kLines[0]));
  // Any number outside the table, negative included, gives "".
  return result >= 0 && result < count ? kLines[result] : "";
}
