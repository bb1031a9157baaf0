/*
 * Passes plain texts, singly or from an array in order, to the client log at level 1.
 */
#include "launcher_core/common_util.h"

#include "quen_client_core/quen_client_debug_log.h"

void log_text(const char* text) {
  quen_client_log(1, "%s", text);
}

void log_lines(const char* const* lines, int count) {
  for (int i = 0; i < count; ++i) log_text(lines[i]);
}
