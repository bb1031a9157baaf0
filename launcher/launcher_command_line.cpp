/*
 * Turns the launcher's arguments into settings: each argument is converted to UTF-8 and compared
 * with option spellings, and beta mode, verbose printing and the download speed limit are set as
 * they are met. Help and refusals go to the debug log and also to standard output or standard
 * error. launcher_handle_command_line returns 1 to go on, 0 after showing help and -1 on an
 * unknown option or a bad rate. Options before the one that stops it have already been applied.
 */
#include "launcher/launcher_command_line.h"

#include <stdio.h>

#include "launcher_core/common_util.h"
#include "launcher_core/download_speed_limit.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"
#include "quen_wx/quen_wx_util.h"

namespace {

// Writes the help text to the log and the standard output.
void show_help(const wxString& executable) {
  // The executable name is converted to UTF-8 so that the help text can show it. The output is
  // flushed so that the help reaches the terminal at once.
  Buffer name;
  wx_utf8_buffer_print(executable, name);
  Buffer help;
  launcher_help_text(name.text, &help);
  log_text(help.text);
  fputs(help.text, stdout);
  fflush(stdout);
}

// Writes line to the log and the standard error.
void report_refusal(const Buffer& line) {
  log_text(line.text);
  fputs(line.text, stderr);
}

void report_unknown_option(const char* argument) {
  Buffer line;
  line.append("Sorry, unknown command line option '");
  line.append(argument);
  line.append("'.  Use '-h' for a list.\n");
  report_refusal(line);
}

// Stores the speed limit that text gives (null: nothing followed the
// option): 1, or 0 after saying why it cannot.
int set_speed_limit(const char* text) {
  int64_t limit = 0;
  // A missing value and an unparsable one both end in the refusal. For a missing value the message
  // quotes an empty string, as in "not ''".
  if (text && download_speed_limit_parse(text, &limit)) {
    config_set_download_speed_limit(limit);
    return 1;
  }
  Buffer line;
  line.append("Sorry, '--limit-rate' takes a speed in bytes a second, from 1000 to 10000000000 (256k, 5M), or 0 "
              "for no limit; not '");
  line.append(text ? text : "");
  line.append("'.\n");
  report_refusal(line);
  return 0;
}

}  // namespace

void launcher_help_text(const char* executable, Buffer* out) {
  out->clear();
  out->append("Syntax:\n");
  out->append(executable);
  out->append(
      " [-h] [-b] [-u] [-v] [--limit-rate RATE]\n"
      "\n"
      "Options are:\n"
      "  -h   - this help screen\n"
      "  -b   - switch to beta test mode\n"
      "  -u   - switch out of beta test mode\n"
      "  -v   - more verbose debug printing\n"
      "  --limit-rate RATE\n"
      "       - download at most RATE bytes a second (256k, 5M; 0: no limit), kept\n"
      "         for the next starts\n"
      "\n");
}

int launcher_handle_command_line(const wxArrayString& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    Buffer argument;
    wx_utf8_buffer_print(args[i], argument);
    // Argument 0 is the executable name. It is only logged and is never compared as an option.
    if (i == 0) {
      quen_client_log(1, "Executable name '%s'.\n", argument.text);
    } else if (multiword_wordcmp(argument.text, "-h --help")) {
      show_help(args[0]);
      return 0;
    } else if (multiword_wordcmp(argument.text, "-b --beta")) {
      log_text("Forcing beta test mode.\n");
      config_set_beta_test_enable(1);
    } else if (multiword_wordcmp(argument.text, "-u --unbeta")) {
      log_text("Forcing non-beta test mode.\n");
      config_set_beta_test_enable(0);
    } else if (multiword_wordcmp(argument.text, "-v --verbose")) {
      log_text("Setting verbose printing mode.\n");
      downloader_verbose_level = 1;
    } else if (multiword_wordcmp(argument.text, "--limit-rate")) {
      Buffer rate;
      // The rate takes the next argument. i is advanced even when no argument follows, so the loop
      // then ends and a null text is passed as "nothing followed".
      if (++i < args.size()) wx_utf8_buffer_print(args[i], rate);
      if (!set_speed_limit(i < args.size() ? rate.text : nullptr)) return -1;
    } else {
      report_unknown_option(argument.text);
      return -1;
    }
  }
  return 1;
}
