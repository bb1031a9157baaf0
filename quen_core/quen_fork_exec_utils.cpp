/*
 * Starts other programs once their image is executable by its owner: the two boot variants replace
 * this process, and quen_fork_exec runs the image in a forked child. Exec, fork and chmod failures
 * all go through report_failure into the notify channel. Each start flushes every stdio stream
 * first, so buffered output is neither lost when the image is replaced nor written twice by parent
 * and child. quen_http_fork raises the shared flag around the desktop call so that a SIGCHLD
 * handler can recognise that child.
 */
#include "quen_core/quen_fork_exec_utils.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_notify.h"
#include "quen_core/quen_platform.h"
#include "quen_core/quen_string.h"

volatile sig_atomic_t quen_core_system_libc_call_in_progress = 0;

namespace {

const int kErrorCategory = 2;
const int kTraceCategory = 256;

// Reports "<what>  Return code <result>, error code <errno>. Filename: <path>"
// as an error, then flushes the standard streams.
void report_failure(const char* what, int result, int error, const char* path) {
  Buffer message;
  // The fixed part is formatted straight into the Buffer's text, and length is set by hand so that
  // the appends below continue after it.
  snprintf(message.text, sizeof(message.text), "%s  Return code %d, error code %d.", what, result, error);
  message.length = static_cast<int>(strlen(message.text));
  message.append(" Filename: ");
  message.append(path);
  library_code_notify(message.text, kErrorCategory, 1);
  fflush(nullptr);
}

// chmod(path, 0700); reports a failure as "Error in <function>(), chmod
// failed." and then returns whether path may be executed all the same (a
// file on a read-only file system, say).
int make_executable(const char* path, const char* chmod_failed) {
  int result = chmod(path, 0700);
  if (result == 0) return 1;
  report_failure(chmod_failed, result, errno, path);
  return access(path, X_OK) == 0;
}

}  // namespace

void quen_boot_exec(const char* path, char* const argv[]) {
  if (!make_executable(path, "Error in quen_boot_exec(), chmod failed.")) return;
  library_code_notify_parts("quen_boot_exec() - trying to boot image '", path, "'", kTraceCategory, 1);
  fflush(nullptr);
  int result = execv(path, argv);
  report_failure("Error in quen_boot_exec(), exec failed.", result, errno, path);
}

void quen_boot_exec_opened(int fd, const char* path, char* const argv[]) {
  // The return code is passed as -1 because fchmod's value is not kept; errno still gives the
  // cause.
  if (fchmod(fd, 0700) != 0) report_failure("Error in quen_boot_exec_opened(), chmod failed.", -1, errno, path);
  library_code_notify_parts("quen_boot_exec_opened() - trying to boot image '", path, "'", kTraceCategory, 1);
  fflush(nullptr);
  quen_platform_exec_opened(fd, path, argv);
  report_failure("Error in quen_boot_exec_opened(), exec failed.", -1, errno, path);
}

int quen_fork_exec(const char* path, char* const argv[]) {
  if (!make_executable(path, "Error in quen_fork_exec(), chmod failed.")) return 0;
  library_code_notify_parts("quen_fork_exec() - trying to run image '", path, "'", kTraceCategory, 1);
  fflush(nullptr);
  pid_t child = fork();
  if (child > 0) return 1;
  if (child < 0) {
    report_failure("Error in quen_fork_exec(), fork failed.", child, errno, path);
    return 0;
  }
  // Only the child calls setsid, so the new program leaves this process's session and controlling
  // terminal while the caller keeps both.
  setsid();
  int result = execv(path, argv);
  report_failure("Error in quen_fork_exec(), exec failed.", result, errno, path);
  // The child holds a copy of the caller's whole state: leave without
  // running its exit handlers.
  _exit(1);
}

int quen_is_boot_file_bad(const char* path) {
  // The "e" mode flag opens the stream close-on-exec, so its descriptor does not pass into an
  // image started meanwhile.
  FILE* file = fopen(path, "rbe");
  if (file == nullptr) {
    library_code_notify_parts("quen_is_boot_file_bad() - cannot open image file '", path, "'.", kTraceCategory, 1);
    return 1;
  }
  long size = -1;
  // A failed seek or ftell leaves size at -1, which the check below treats as too small.
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  fclose(file);
  if (size >= 100) return 0;
  library_code_notify_parts("quen_is_boot_file_bad() - image '", path, "' is too small to be valid.", kErrorCategory,
                            1);
  return 1;
}

int quen_http_fork(const char* target) {
  quen_core_system_libc_call_in_progress = 1;
  int ran = quen_platform_desktop_open(target);
  // errno is read at once, before anything else can change it.
  int error = errno;
  quen_core_system_libc_call_in_progress = 0;
  if (ran || error == ECHILD) return 1;
  char message[64];
  snprintf(message, sizeof(message), "quen_http_fork() failed with errno %d.", error);
  library_code_notify(message, kErrorCategory, 1);
  return 0;
}
