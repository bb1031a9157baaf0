// The player's download speed limit held over a long download: the real
// launcher fetching a published client under --limit-rate, next to curl
// --limit-rate fetching the same file, each at the same setting.
//
//   speed_limit LAUNCHER HOME SERVER CLIENT_URL RATE
//
// SERVER (host:port) serves a published tree whose newest client CLIENT_URL
// (its whole address) is some twenty seconds of RATE bytes a second; HOME
// is an empty folder for the launcher's player, whose display is the
// environment's DISPLAY. While each tool downloads, the size of the file it
// writes (the launcher's executables/download.partial, curl's output) is
// read every 2 ms, and the tool's processor time (user and system, from
// /proc) at the first and the last byte seen (a file written whole between
// two looks counts from the last look that saw nothing). Prints, per tool, the speed
// held from the first byte to the last (target: within 5 % of RATE) and the
// processor time spent while limited, then the ratios ours/curl. Exits
// non-zero when a tool fails or writes nothing.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_runs.h"

namespace {

struct Held {
  double seconds = 0;      // from the first byte seen to the last
  long long bytes = 0;     // written in that time
  double cpu_seconds = 0;  // the tool's processor time in that time
};

long long file_size(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The processor time, user and system, of process pid so far; -1 when it
// cannot be read.
double cpu_seconds(pid_t pid) {
  FILE* file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) return -1;
  char text[1024] = "";
  const size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = '\0';
  // The fields after the command's name in parentheses: state is the 3rd,
  // utime the 14th, stime the 15th.
  const char* after_name = strrchr(text, ')');
  unsigned long long user = 0;
  unsigned long long system_time = 0;
  if (!after_name || sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                            &system_time) != 2) {
    return -1;
  }
  return static_cast<double>(user + system_time) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs argv (environment env added) and watches path grow until the
// process ends. Returns false when it fails or nothing was written.
bool watch_download(const char* name, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& path, Held* held) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  double empty_at = bench_now_seconds(), first_at = 0, last_at = 0, first_cpu = 0, last_cpu = 0;
  long long first_size = 0, last_size = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const long long size = file_size(path);
    const double now = bench_now_seconds();
    if (size <= 0 && first_at == 0) empty_at = now;
    if (size > 0 && first_at == 0) {
      first_at = now;
      first_size = size;
      first_cpu = cpu_seconds(pid);
    }
    if (size > last_size) {
      last_at = now;
      last_size = size;
      last_cpu = cpu_seconds(pid);
    }
    usleep(2000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || last_size <= 0) {
    fprintf(stderr, "%s: run failed (status %d) or wrote nothing to %s\n", name, status, path.c_str());
    return false;
  }
  if (last_at <= first_at) {
    // All of it between two looks: since the last look that saw nothing.
    held->seconds = last_at - empty_at;
    held->bytes = last_size;
    return true;
  }
  held->seconds = last_at - first_at;
  held->bytes = last_size - first_size;
  held->cpu_seconds = last_cpu - first_cpu;
  return true;
}

void print_held(const char* name, const Held& held, double rate) {
  const double speed = static_cast<double>(held.bytes) / held.seconds;
  printf("  %-8s %10.0f B/s over %5.1f s (%+5.2f %% of the setting), CPU %.3f s while limited (%.2f %%)\n", name,
         speed, held.seconds, (speed - rate) * 100 / rate, held.cpu_seconds, held.cpu_seconds * 100 / held.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s LAUNCHER HOME SERVER CLIENT_URL RATE\n", argv[0]);
    return 2;
  }
  const std::string launcher = argv[1];
  const std::string home = argv[2];
  const std::string rate_text = argv[5];
  const double rate = atof(argv[5]);
  Held ours;
  if (!watch_download("ours", {launcher, "--limit-rate", rate_text},
                      {"HOME=" + home, std::string("VELDMARCH_UPDATE_SERVER=") + argv[3]},
                      home + "/Library/Veldmarch/executables/download.partial", &ours)) {
    return 1;
  }
  Held curl;
  const std::string out = home + "/curl.out";
  if (!watch_download("curl", {"curl", "-s", "-f", "--limit-rate", rate_text, "-o", out, argv[4]}, {}, out, &curl)) {
    return 1;
  }
  printf("speed_limit: %.0f bytes a second, the launcher's download next to curl's (target: within 5 %%)\n", rate);
  print_held("ours", ours, rate);
  print_held("curl", curl, rate);
  printf("  ratio ours/curl: speed %.3f, CPU %.2f\n",
         (static_cast<double>(ours.bytes) / ours.seconds) / (static_cast<double>(curl.bytes) / curl.seconds),
         curl.cpu_seconds > 0 ? ours.cpu_seconds / curl.cpu_seconds : 0.0);
  return 0;
}
