// Process-wide settings changed for the length of a test: an environment
// variable and the working directory. Each object restores the old state
// when destroyed. Use from the test's main thread.

#ifndef TESTS_SUPPORT_SCOPED_ENV_H
#define TESTS_SUPPORT_SCOPED_ENV_H

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace quen_test {

// Sets (or, for a null value, unsets) one environment variable.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_value_ = old != nullptr;
    if (had_value_) old_value_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_value_) {
      setenv(name_.c_str(), old_value_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_value_;
  bool had_value_;
};

// Changes the working directory to path (the test fails when it cannot).
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path) {
    char old[PATH_MAX];
    if (getcwd(old, sizeof(old)) != nullptr) old_path_ = old;
    EXPECT_EQ(0, chdir(path.c_str())) << path;
  }
  ~ScopedWorkingDirectory() {
    if (!old_path_.empty()) {
      EXPECT_EQ(0, chdir(old_path_.c_str())) << old_path_;
    }
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string old_path_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_SCOPED_ENV_H
