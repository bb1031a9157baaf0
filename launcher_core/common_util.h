// Log notification helpers shared by the launcher's modules.
//
// Plain messages for the launcher's log, written as they are (each text
// carries its own "\n") while the log level is above 0.
//
// Thread safety: as quen_client_debug_log_function; any thread may call.

#ifndef LAUNCHER_CORE_COMMON_UTIL_H
#define LAUNCHER_CORE_COMMON_UTIL_H

// Writes text to the log as it is when the log level is above 0.
void log_text(const char* text);

// log_text for each of the count texts of lines, in order.
void log_lines(const char* const* lines, int count);

#endif  // LAUNCHER_CORE_COMMON_UTIL_H
