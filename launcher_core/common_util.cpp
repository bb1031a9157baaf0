#include "launcher_core/common_util.h"

#include "quen_client_core/quen_client_debug_log.h"

void log_text(const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s", text);
}

void log_lines(const char* const* lines, int count) {
  for (int i = 0; i < count; ++i) log_text(lines[i]);
}
