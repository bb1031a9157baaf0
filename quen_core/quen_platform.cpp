#include "quen_core/quen_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Largest scratch space offered to the password database lookup.
const size_t kMaxScratchSize = 1 << 20;

// The most descriptors marked one by one when the kernel cannot mark them
// all at once.
const rlim_t kMostDescriptors = 65536;

// The first bytes of a script, which the kernel hands to an interpreter.
const char kScriptMark[] = "#!";

// True when the file fd begins with kScriptMark.
bool is_script(int fd) {
  char start[2];
  ssize_t got;
  do {
    got = pread(fd, start, sizeof(start), 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof(start)) && memcmp(start, kScriptMark, sizeof(start)) == 0;
}

// Copies text with its NUL into dest when it fits; else leaves dest empty.
int copy_whole(const char* text, char* dest, int size) {
  size_t length = strlen(text);
  if (length >= static_cast<size_t>(size)) {
    dest[0] = '\0';
    return 0;
  }
  memcpy(dest, text, length + 1);
  return 1;
}

// The home directory of the real user id from the password database. The
// scratch space grows while the record does not fit in it.
int password_database_home(char* dest, int size) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t scratch_size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
  for (; scratch_size <= kMaxScratchSize; scratch_size *= 2) {
    char* scratch = static_cast<char*>(malloc(scratch_size));
    if (scratch == nullptr) return 0;
    struct passwd record;
    struct passwd* found = nullptr;
    int error = getpwuid_r(getuid(), &record, scratch, scratch_size, &found);
    int result = 0;
    if (error == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
      result = copy_whole(found->pw_dir, dest, size);
    }
    free(scratch);
    if (error != ERANGE) return result;
  }
  return 0;
}

// Marks every descriptor above standard error close on exec, whoever
// opened it (this process's libraries, or its parent, which left it open),
// so that a program this process becomes gets the standard three alone.
void close_others_on_exec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without close_range's flag (before Linux 5.11): one by one.
  struct rlimit limit;
  const rlim_t most = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kMostDescriptors
                          ? limit.rlim_cur
                          : kMostDescriptors;
  for (int fd = 3; static_cast<rlim_t>(fd) < most; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

int quen_platform_get_home_directory(char* dest, int size) {
  if (dest == nullptr || size < 1) return 0;
  dest[0] = '\0';
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return copy_whole(home, dest, size);
  return password_database_home(dest, size);
}

int quen_platform_desktop_open(const char* target) {
  if (target == nullptr) {
    errno = EINVAL;
    return 0;
  }
  const char* prefix = target[0] == '-' ? "./" : "";
  size_t length = strlen(prefix) + strlen(target);
  char* argument = static_cast<char*>(malloc(length + 1));
  if (argument == nullptr) return 0;
  strcpy(argument, prefix);
  strcat(argument, target);
  char command[] = "xdg-open";
  char* argv[] = {command, argument, nullptr};
  pid_t child = fork();
  if (child == 0) {
    execvp(command, argv);
    _exit(127);
  }
  int saved_errno = errno;
  free(argument);
  if (child < 0) {
    errno = saved_errno;
    return 0;
  }
  int status = 0;
  pid_t got;
  do {
    got = waitpid(child, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return 0;
  if (WIFEXITED(status)) return 1;
  errno = EINTR;
  return 0;
}

int quen_platform_get_proxy_setting(const char*, char* dest, int size) {
  if (size >= 1) dest[0] = '\0';
  return 0;
}

void quen_platform_exec_opened(int fd, const char* /*path*/, char* const argv[]) {
  close_others_on_exec();
  if (is_script(fd)) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) return;
  }
  fexecve(fd, argv, environ);
}

int quen_platform_own_program(char* dest, int size) {
  if (dest == nullptr || size < 1) return 0;
  return copy_whole("/proc/self/exe", dest, size);
}

pid_t quen_platform_spawn_detached(const char* path, char* const argv[], char* const envp[]) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return -1;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Each step's error is kept when it is the first: the spawn is then not tried.
  const int steps[] = {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0),
      posix_spawn_file_actions_adddup2(&actions, 0, 1),
      posix_spawn_file_actions_adddup2(&actions, 0, 2),
      posix_spawn_file_actions_addclosefrom_np(&actions, 3),
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
      posix_spawnattr_setsigmask(&attributes, &none),
      posix_spawnattr_setsigdefault(&attributes, &all),
  };
  for (int step : steps) {
    if (error == 0) error = step;
  }
  pid_t child = -1;
  if (error == 0) error = posix_spawn(&child, path, &actions, &attributes, argv, envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return child;
}

void quen_platform_prepare_toolkit() { setenv("GDK_GL", "disable", 0); }
