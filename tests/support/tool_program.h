// Running the operators' tool programs of the build tree as a user would,
// and looking at what they leave behind.
//
// Use from one thread at a time.

#ifndef TESTS_SUPPORT_TOOL_PROGRAM_H
#define TESTS_SUPPORT_TOOL_PROGRAM_H

#include <string>
#include <vector>

namespace quen_test {

struct ToolRun {
  int status;          // exit status as ChildProcess::wait gives it
  std::string output;  // standard output, and standard error when merged
};

// Runs $QUEN_BINARY_DIR/tools/<name> (./tools/<name> without that
// variable) with args to its end.
ToolRun run_tool(const std::string& name, const std::vector<std::string>& args, bool merge_stderr = true);

// True when anything, a dangling symbolic link included, is at path.
bool path_exists(const std::string& path);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_TOOL_PROGRAM_H
