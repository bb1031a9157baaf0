#include "quen_client_core/quen_client_config_dir.h"

#include <errno.h>
#include <stdlib.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"
#include "quen_core/quen_platform.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_system.h"

namespace {

const char* quen_client_config_directory_path = nullptr;

// Room for the platform's home directory, its NUL included.
const int kHomeSize = 1024;

// A candidate is taken when nothing is there yet or it is a private
// directory (quen_core/quen_directory.h): one of ours that others may write
// is refused, not repaired, since others may have put anything into it.
bool is_candidate(quen_directory_occupant occupant) {
  return occupant == quen_directory_missing || occupant == quen_directory_private;
}

// Builds the first candidate's root into home: the platform's answer, or the
// value of HOME when the platform has none.
void choose_home(const char* home_variable, Buffer* home) {
  char platform_home[kHomeSize];
  home->append(quen_platform_get_home_directory(platform_home, kHomeSize) ? platform_home : home_variable);
}

}  // namespace

int quen_client_set_up_config_directory(const char* base) {
  if (base == nullptr) return 0;
  if (quen_client_config_directory_path != nullptr) {
    library_code_notify(
        "Error in quen_client_set_up_config_directory(), attempt to change config directory path after initial "
        "configuration.",
        4, 1);
    Buffer message;
    message.append("Old path '");
    message.append(quen_client_config_directory_path);
    message.append("', new base name '");
    message.append(base);
    message.append("'");
    library_code_notify(message.text, 256, 1);
  }
  const char* home_variable = getenv("HOME");
  if (home_variable == nullptr) {
    library_code_notify(
        "Error in quen_client_set_up_config_directory(), unable to fetch home directory - please set HOME "
        "environment variable and restart.",
        4, 1);
    return 0;
  }
  Buffer home;
  choose_home(home_variable, &home);
  home.append("/Library/");
  const char* const prefixes[] = {home.text, ".", "/tmp/", ""};
  for (const char* prefix : prefixes) {
    Buffer candidate;
    candidate.append(prefix);
    candidate.append(base);
    if (!quen_client_verify_config_directory_path(candidate.text)) continue;
    quen_string_free(&quen_client_config_directory_path);
    quen_client_config_directory_path = quen_string_dup(candidate.text);
    library_code_notify_parts("quen_client_set_up_config_directory() - got final config directory '", candidate.text,
                              "'", 256, 1);
    return 1;
  }
  library_code_notify("quen_client_set_up_config_directory() - Giving up.  Cannot create config directory.", 16, 1);
  return 0;
}

const char* quen_client_get_config_directory_path() { return quen_client_config_directory_path; }

int quen_client_verify_config_directory_path(const char* path) {
  Buffer message;
  message.append("Checking config directory: ");
  message.append(path);
  // Nothing is written into a directory somebody else may control; and
  // the directory is looked at again afterwards, in case it appeared
  // meanwhile.
  int passed = 0;
  if (path != nullptr && !quen_directory_ancestors_private(path)) {
    library_code_notify_parts("Config directory '", path,
                              "' refused: a folder above it may be changed by other users.", 256, 1);
  } else if (path == nullptr || is_candidate(quen_look_at_directory(path))) {
    passed = quen_create_and_check_writeable_directory(path, 0700, nullptr) &&
             quen_look_at_directory(path) == quen_directory_private;
  }
  if (!passed) message.append(" [FAIL]");
  library_code_notify(message.text, 256, 1);
  return passed;
}

int quen_client_cd_to_config_directory() {
  if (quen_client_config_directory_path == nullptr) return 0;
  if (quen_chdir(quen_client_config_directory_path) == 0) return 1;
  switch (errno) {
    case EACCES:
      library_code_notify("Error in quen_client_cd_to_config_directory(), failed due to access permissions.", 4, 1);
      break;
    case ENOTDIR:
      library_code_notify("Error in quen_client_cd_to_config_directory(), target path is not a directory.", 4, 1);
      break;
    case ENOENT:
      library_code_notify("Error in quen_client_cd_to_config_directory(), target path does not exist.", 4, 1);
      break;
    default:
      break;
  }
  return 0;
}
