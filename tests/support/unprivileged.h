// Running part of a test without the privileges of root.
//
// Tests run as root in CI, and root ignores permission bits. A case that
// needs a path the process may not write runs in a forked child that first
// gives up root for the user nobody. Use from the test's main thread while
// no other thread of the test program runs.

#ifndef TESTS_SUPPORT_UNPRIVILEGED_H
#define TESTS_SUPPORT_UNPRIVILEGED_H

#include <functional>

namespace quen_test {

// The user id that run_unprivileged switches to (nobody's), or -1 when the
// password database has no such user.
int unprivileged_uid();

// Like run_in_child (forked_child.h), but when the process is root the
// child first switches its group and user ids to nobody's; a child that
// cannot do so ends with status 125 without running body.
int run_unprivileged(const std::function<int()>& body);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_UNPRIVILEGED_H
