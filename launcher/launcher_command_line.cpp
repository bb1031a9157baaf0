#include "launcher/launcher_command_line.h"

#include "launcher/common_util.h"
#include "launcher/launcher_config.h"
#include "launcher/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"
#include "quen_wx/quen_wx_util.h"

namespace {

void log_help(const wxString& executable) {
  Buffer name;
  wx_utf8_buffer_print(executable, name);
  log_text("Syntax:\n");
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s [-h] [-b] [-u] [-v]\n", name.text);
  static const char* const lines[] = {
      "\n",
      "Options are:\n",
      "  -h   - this help screen\n",
      "  -b   - switch to beta test mode\n",
      "  -u   - switch out of beta test mode\n",
      "  -v   - more verbose debug printing\n",
      "\n",
  };
  log_lines(lines, sizeof(lines) / sizeof(lines[0]));
}

}  // namespace

int launcher_handle_command_line(const wxArrayString& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    Buffer argument;
    wx_utf8_buffer_print(args[i], argument);
    if (i == 0) {
      if (quen_client_debug_log_level > 0) {
        quen_client_debug_log_function("Executable name '%s'.\n", argument.text);
      }
    } else if (multiword_wordcmp(argument.text, "-h --help")) {
      log_help(args[0]);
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
    } else {
      if (quen_client_debug_log_level > 0) {
        quen_client_debug_log_function("Sorry, unknown command line option '%s'.  Use '-h' for a list.\n",
                                       argument.text);
      }
      return -1;
    }
  }
  return 1;
}
