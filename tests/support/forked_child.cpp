/*
 * Runs body in a forked child and returns its exit status in the shell's form, 128 plus the signal
 * for a child killed by one, or -1 when the pipe, fork or wait fails. When output is given, the
 * child's standard output is captured through a pipe.
 */
#include "tests/support/forked_child.h"

#include <errno.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quen_test {

int run_in_child(const std::function<int()>& body, std::string* output) {
  int pipe_fds[2] = {-1, -1};
  if (output != nullptr && pipe(pipe_fds) != 0) return -1;
  // Flushing before fork keeps stdio data buffered in the parent from being written twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    if (output != nullptr) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    return -1;
  }
  if (pid == 0) {
    if (output != nullptr) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    int result = body();
    // _exit skips the stdio flush, so the child's output is flushed here to reach the pipe.
    fflush(nullptr);
    _exit(result);
  }
  // The pipe is read to its end before waitpid, so a child writing more than the pipe holds cannot
  // block forever.
  if (output != nullptr) {
    close(pipe_fds[1]);
    output->clear();
    char chunk[4096];
    for (;;) {
      ssize_t got = read(pipe_fds[0], chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      output->append(chunk, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
  }
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace quen_test
