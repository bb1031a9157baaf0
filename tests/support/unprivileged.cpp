#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/forked_child.h"

namespace quen_test {

namespace {

const int kCannotDrop = 125;

// Switches to nobody's ids for good; 1 on success.
int become_nobody() {
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return 0;
  return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

}  // namespace

int unprivileged_uid() {
  struct passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? static_cast<int>(nobody->pw_uid) : -1;
}

int run_unprivileged(const std::function<int()>& body) {
  return run_in_child([&body]() {
    if (geteuid() == 0 && !become_nobody()) return kCannotDrop;
    return body();
  });
}

}  // namespace quen_test
