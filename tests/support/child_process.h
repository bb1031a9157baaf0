// Child processes for tests: real peers such as nginx, openssl s_server or
// curl, started without a shell.
//
// A ChildProcess belongs to the thread that started it.

#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace quen_test {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Stops the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up in PATH) with argv. Standard input is
  // /dev/null; standard output and error go to output_path when it is not
  // empty, else to /dev/null. Returns false when the fork fails; an exec
  // failure shows as exit status 127.
  bool start(const std::vector<std::string>& argv, const std::string& output_path = "");

  // Sends SIGTERM, waits up to two seconds, then SIGKILL; reaps the child.
  void stop();

  // Waits for the child to end and returns its exit status (128 + signal
  // for a child ended by a signal), or -1 when there is no child.
  int wait();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Runs argv to its end, with standard output (and error, when
// merge_stderr) captured into *output. Returns the exit status as wait().
int run_command(const std::vector<std::string>& argv, std::string* output, bool merge_stderr = false);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H
