/*
 * Starts programs without a shell. exec_child wires the standard streams in the forked child and
 * execs. ChildProcess keeps a single pid, -1 when there is none, and reaps it through stop or
 * wait; start stops any earlier child first. run_command runs a program to its end and reads its
 * output through a pipe.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace quen_test {

static std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  // The pointers borrow argv's strings, which live until execvp; the trailing null ends the list
  // as execvp requires.
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

static int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's form: a child killed by signal 9 gives 137; other states give -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// In the child: standard input from /dev/null, output as asked, then exec.
static void exec_child(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  // The dup2 copies do not keep close-on-exec, so only this original descriptor is closed by the
  // exec.
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  dup2(null_fd, 0);
  dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  dup2(err_fd >= 0 ? err_fd : null_fd, 2);
  std::vector<char*> args = c_argv(argv);
  execvp(args[0], args.data());
  // _exit skips atexit handlers and stdio buffers copied from the parent; 127 reports that the
  // exec failed.
  _exit(127);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& output_path) {
  stop();
  int out_fd = -1;
  if (!output_path.empty()) {
    out_fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) return false;
  }
  pid_ = fork();
  // One file receives both standard output and standard error.
  if (pid_ == 0) exec_child(argv, out_fd, out_fd);
  // The parent's copy is closed; the child keeps its own through dup2.
  if (out_fd >= 0) close(out_fd);
  return pid_ > 0;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 100 polls 20 ms apart give the two seconds of grace before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(pid_, SIGKILL);
  wait();
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  // pid_ is cleared even when waitpid fails, so the same pid is never waited on twice.
  pid_ = -1;
  if (got < 0) return -1;
  return exit_status(status);
}

int run_command(const std::vector<std::string>& argv, std::string* output, bool merge_stderr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    exec_child(argv, pipe_fds[1], merge_stderr ? pipe_fds[1] : -1);
  }
  // The parent must close the write end, or read would never see end of file.
  close(pipe_fds[1]);
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], chunk, sizeof(chunk))) > 0) {
    if (output) output->append(chunk, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  // A failed fork is checked only after the pipe is closed; with no child, read sees end of file
  // at once.
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return exit_status(status);
}

}  // namespace quen_test
