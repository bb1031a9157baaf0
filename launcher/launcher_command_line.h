// The launcher's command line: -h/--help, -b/--beta, -u/--unbeta,
// -v/--verbose and --limit-rate RATE, each matched as a whole word ignoring
// case.
//
// Thread safety: main thread, during start-up.

#ifndef LAUNCHER_LAUNCHER_COMMAND_LINE_H
#define LAUNCHER_LAUNCHER_COMMAND_LINE_H

#include <wx/arrstr.h>

struct Buffer;

// Fills *out with the help text for the executable name: the syntax line
// and one line per option, each line ended by "\n". The one copy of that
// text; -h shows it.
void launcher_help_text(const char* executable, Buffer* out);

// Works through args in order, each converted to ASCII text: logs argument
// 0 as the executable name; -b and -u store beta mode on or off
// (config_set_beta_test_enable, which rewrites launcher.cfg when the value
// changes), -v sets downloader_verbose_level to 1, --limit-rate stores the
// speed limit of the argument after it (download_speed_limit.h;
// config_set_download_speed_limit, which rewrites launcher.cfg when the
// value changes), each with its log line.
// Returns 1 when start-up is to go on; 0 after -h, having written the help
// text (launcher_help_text of argument 0) to the log and to the standard
// output (the process then ends with exit code 0); -1 at the first argument
// that is no option, or a --limit-rate without a speed it takes, having
// logged it and written the same line to the standard error (exit code 1). Options before the one that ends the work
// have taken effect; arguments after it are not looked at. The log lines
// are written while the log level is above 0; the standard output and
// error get theirs at any level. Needs no display.
int launcher_handle_command_line(const wxArrayString& args);

#endif  // LAUNCHER_LAUNCHER_COMMAND_LINE_H
