#include "quen_core/quen_platform.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

using quen_test::ScopedEnv;

std::string password_database_home() {
  struct passwd* record = getpwuid(getuid());
  return record != nullptr && record->pw_dir != nullptr ? record->pw_dir : "";
}

TEST(PlatformHomeTest, PrefersHomeAndFallsBackToThePasswordDatabase) {
  struct Case {
    const char* home;
    std::string expected;
  } cases[] = {
      {"/some/where", "/some/where"},
      {"", password_database_home()},
      {nullptr, password_database_home()},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    char dest[1024] = "x";
    EXPECT_EQ(1, quen_platform_get_home_directory(dest, sizeof(dest))) << (c.home ? c.home : "unset");
    EXPECT_EQ(c.expected, dest) << (c.home ? c.home : "unset");
  }
}

TEST(PlatformHomeTest, AnAnswerThatDoesNotFitIsNoAnswer) {
  ScopedEnv home("HOME", "/0123456789");
  char dest[11] = "x";
  EXPECT_EQ(0, quen_platform_get_home_directory(dest, sizeof(dest)));
  EXPECT_STREQ("", dest);
  char exact[12];
  EXPECT_EQ(1, quen_platform_get_home_directory(exact, sizeof(exact)));
  EXPECT_STREQ("/0123456789", exact);
}

}  // namespace
