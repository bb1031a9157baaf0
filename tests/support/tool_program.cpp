#include "tests/support/tool_program.h"

#include <sys/stat.h>

#include "tests/support/child_process.h"
#include "tests/support/tree_paths.h"

namespace quen_test {

ToolRun run_tool(const std::string& name, const std::vector<std::string>& args, bool merge_stderr) {
  std::vector<std::string> argv = {built_path("tools/" + name)};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun run;
  run.status = run_command(argv, &run.output, merge_stderr);
  return run;
}

bool path_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace quen_test
