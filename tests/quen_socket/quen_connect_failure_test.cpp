// The log lines that name each address tried, from the report of a
// connect: why each one that did not become the connection was left, and
// the one connected to when another was tried too.

#include "quen_socket/quen_connect_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// One row of a made-up connect report: the address as text, how its attempt ended, and the error
// code, which only the failed rows set to non-zero.
struct Attempt {
  const char* address;
  quen_attempt_end end;
  int error;
};

struct Case {
  const char* name;
  std::vector<Attempt> attempts;
  const char* logged;
};

// A single address that connected logs nothing; the "Connected to" line appears only when another
// address was tried as well. Each address left behind gets one line whose reason follows from how
// it ended: the error's meaning for failed, the winning address for outrun, and a timeout for
// out_of_time.
TEST(QuenConnectNotifyAttempts, NamesEachAddressLeftAndWhy) {
  const Case cases[] = {
      {"one address that connected", {{"192.0.2.1", quen_attempt_end::connected, 0}}, ""},
      {"one address refused",
       {{"192.0.2.1", quen_attempt_end::failed, quen_error_refused}},
       "Tried address 192.0.2.1 of 'updates.example' at port 8080: the connection was refused (no server listens "
       "on that port).\n"},
      {"a refusal, then a connection",
       {{"2001:db8::1", quen_attempt_end::failed, quen_error_refused}, {"192.0.2.1", quen_attempt_end::connected, 0}},
       "Tried address 2001:db8::1 of 'updates.example' at port 8080: the connection was refused (no server listens "
       "on that port).\n"
       "Connected to 'updates.example' at port 8080 through address 192.0.2.1.\n"},
      {"a black hole outrun",
       {{"2001:db8::1", quen_attempt_end::outrun, 0}, {"192.0.2.1", quen_attempt_end::connected, 0}},
       "Tried address 2001:db8::1 of 'updates.example' at port 8080: no answer before address 192.0.2.1 "
       "connected, so it was closed.\n"
       "Connected to 'updates.example' at port 8080 through address 192.0.2.1.\n"},
      {"an unreachable network, then the time ran out",
       {{"2001:db8::1", quen_attempt_end::failed, quen_error_network_unreachable},
        {"192.0.2.1", quen_attempt_end::out_of_time, 0}},
       "Tried address 2001:db8::1 of 'updates.example' at port 8080: the network cannot be reached.\n"
       "Tried address 192.0.2.1 of 'updates.example' at port 8080: no answer in time (the connection attempt "
       "timed out).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quen_connect_report report;
    for (const Attempt& a : c.attempts) {
      quen_connect_attempt attempt;
      // The parsed address carries no port; the host and port in each line come from the
      // description string given to the notifier.
      ASSERT_EQ(1, quen_ip_address_parse(a.address, &attempt.address));
      attempt.end = a.end;
      attempt.error = a.error;
      report.attempts.push_back(attempt);
    }
    // Created inside the loop, so each case's expected text is compared only with the log output
    // of that case.
    quen_test::LogCapture log;
    // The description is copied into every line as given, quotes included.
    quen_connect_notify_attempts("'updates.example' at port 8080", report);
    EXPECT_EQ(c.logged, log.text());
  }
}

}  // namespace
