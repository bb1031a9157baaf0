// The order and timing of the attempts to connect to a host's addresses,
// run against a made-up world: a name service's answer (the addresses in
// its order) and, for each address, how its connect ends and when, on a
// clock the test moves. The trace of what the plan did is compared whole.

#include "quen_socket/quen_connect_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// How the connect to one address ends: after ms milliseconds, connected
// or refused; or never (a black hole).
struct Outcome {
  enum Kind { kConnects, kRefused, kNever } kind;
  int ms;
};
const Outcome kNever = {Outcome::kNever, 0};
Outcome connects_after(int ms) { return {Outcome::kConnects, ms}; }
Outcome refused_after(int ms) { return {Outcome::kRefused, ms}; }

struct Address {
  const char* text;
  Outcome outcome;
};

std::string text_of(const quen_ip_address& address) {
  char text[kQuenIpAddressTextSize];
  return quen_ip_address_text(address, text, sizeof text);
}

// Runs a plan over the addresses (in the name service's order) with the
// deadline (negative: none) and returns its trace: "T start ADDRESS",
// "T refused ADDRESS", then how it ended ("T connected ADDRESS", "T all
// failed", "T out of time"), T in milliseconds from the start.
std::string run(const std::vector<Address>& answer, int64_t deadline_ms) {
  std::vector<quen_ip_address> addresses;
  std::map<std::string, Outcome> outcomes;
  for (const Address& a : answer) {
    quen_ip_address address;
    EXPECT_EQ(1, quen_ip_address_parse(a.text, &address)) << a.text;
    addresses.push_back(address);
    outcomes[text_of(address)] = a.outcome;
  }
  int64_t now = 0;
  quen_connect_plan plan(addresses, now, deadline_ms);
  std::map<int, int64_t> ends;  // attempt -> when its connect ends
  std::string trace;
  for (int step = 0; step < 100; ++step) {
    int attempt = -1;
    int64_t until = -2;
    const quen_connect_step next = plan.next(now, &attempt, &until);
    const std::string at = std::to_string(now) + " ";
    switch (next) {
      case quen_connect_step::start_attempt: {
        const std::string address = text_of(plan.attempt_address(attempt));
        trace += at + "start " + address + "\n";
        if (outcomes[address].kind != Outcome::kNever) ends[attempt] = now + outcomes[address].ms;
        continue;
      }
      case quen_connect_step::wait: {
        EXPECT_NE(-2, until);
        // The next connect that ends, unless the plan wants to go on first.
        auto first = ends.end();
        for (auto e = ends.begin(); e != ends.end(); ++e) {
          if (first == ends.end() || e->second < first->second) first = e;
        }
        if (first != ends.end() && (until < 0 || first->second <= until)) {
          now = first->second;
          const std::string address = text_of(plan.attempt_address(first->first));
          if (outcomes[address].kind == Outcome::kConnects) {
            plan.connected(first->first);
          } else {
            trace += std::to_string(now) + " refused " + address + "\n";
            plan.failed(first->first, now);
          }
          ends.erase(first);
        } else {
          EXPECT_GE(until, 0) << "waits for ever with nothing to come";
          if (until < 0) return trace + "stuck\n";
          now = until;
        }
        continue;
      }
      case quen_connect_step::connected:
        return trace + at + "connected " + text_of(plan.attempt_address(attempt)) + "\n";
      case quen_connect_step::all_failed:
        return trace + at + "all failed\n";
      case quen_connect_step::out_of_time:
        return trace + at + "out of time\n";
    }
  }
  return trace + "too many steps\n";
}

struct Case {
  const char* name;
  std::vector<Address> answer;
  int64_t deadline_ms;
  const char* trace;
};

TEST(QuenConnectPlan, TriesTheAddressesInterleavedAndStaggered) {
  const Case cases[] = {
      {"one address that answers", {{"192.0.2.1", connects_after(3)}}, 5000, "0 start 192.0.2.1\n3 connected 192.0.2.1\n"},
      {"the first answers before the next is due",
       {{"2001:db8::1", connects_after(249)}, {"192.0.2.1", connects_after(1)}},
       5000,
       "0 start 2001:db8::1\n249 connected 2001:db8::1\n"},
      {"a refusal moves on at once",
       {{"2001:db8::1", refused_after(2)}, {"192.0.2.1", connects_after(3)}},
       5000,
       "0 start 2001:db8::1\n2 refused 2001:db8::1\n2 start 192.0.2.1\n5 connected 192.0.2.1\n"},
      {"a black hole: the next starts after 250 ms, and wins",
       {{"2001:db8::1", kNever}, {"192.0.2.1", connects_after(3)}},
       5000,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n253 connected 192.0.2.1\n"},
      {"the first still wins when it answers after the next started",
       {{"2001:db8::1", connects_after(300)}, {"192.0.2.1", connects_after(100)}},
       5000,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n300 connected 2001:db8::1\n"},
      {"families interleaved, IPv6 first as the name service put it",
       {{"2001:db8::1", kNever}, {"2001:db8::2", kNever}, {"192.0.2.1", kNever}, {"192.0.2.2", connects_after(1)}},
       5000,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n500 start 2001:db8::2\n750 start 192.0.2.2\n751 connected 192.0.2.2\n"},
      {"families interleaved, IPv4 first as the name service put it",
       {{"192.0.2.1", refused_after(1)}, {"192.0.2.2", refused_after(1)}, {"2001:db8::1", refused_after(1)}},
       5000,
       "0 start 192.0.2.1\n1 refused 192.0.2.1\n1 start 2001:db8::1\n2 refused 2001:db8::1\n2 start 192.0.2.2\n"
       "3 refused 192.0.2.2\n3 all failed\n"},
      {"a refusal while a black hole waits starts the next at once",
       {{"2001:db8::1", kNever}, {"192.0.2.1", refused_after(10)}, {"2001:db8::2", connects_after(5)}},
       5000,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n260 refused 192.0.2.1\n260 start 2001:db8::2\n"
       "265 connected 2001:db8::2\n"},
      {"every address refuses", {{"::1", refused_after(1)}, {"127.0.0.1", refused_after(1)}}, 5000,
       "0 start ::1\n1 refused ::1\n1 start 127.0.0.1\n2 refused 127.0.0.1\n2 all failed\n"},
      {"black holes only: out of time at the deadline",
       {{"2001:db8::1", kNever}, {"192.0.2.1", kNever}, {"2001:db8::2", kNever}},
       600,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n500 start 2001:db8::2\n600 out of time\n"},
      {"the deadline cuts the staggering short", {{"2001:db8::1", kNever}, {"192.0.2.1", connects_after(1)}}, 100,
       "0 start 2001:db8::1\n100 out of time\n"},
      {"no deadline: waits for the last attempt",
       {{"2001:db8::1", refused_after(7000)}, {"192.0.2.1", refused_after(6000)}},
       -1,
       "0 start 2001:db8::1\n250 start 192.0.2.1\n6250 refused 192.0.2.1\n7000 refused 2001:db8::1\n7000 all failed\n"},
      {"no addresses", {}, 5000, "0 all failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.trace, run(c.answer, c.deadline_ms));
  }
}

// Reports of attempts that never started, or after the winner, change
// nothing.
TEST(QuenConnectPlan, IgnoresReportsOfAttemptsNotUnderWay) {
  std::vector<quen_ip_address> addresses(2);
  ASSERT_EQ(1, quen_ip_address_parse("192.0.2.1", &addresses[0]));
  ASSERT_EQ(1, quen_ip_address_parse("192.0.2.2", &addresses[1]));
  quen_connect_plan plan(addresses, 0, 5000);
  int attempt = -1;
  int64_t until = -1;
  ASSERT_EQ(quen_connect_step::start_attempt, plan.next(0, &attempt, &until));
  plan.failed(1, 10);     // not started
  plan.connected(7);      // no such attempt
  ASSERT_EQ(quen_connect_step::wait, plan.next(10, &attempt, &until));
  EXPECT_EQ(250, until);
  plan.connected(0);
  plan.connected(0);
  plan.failed(0, 20);
  ASSERT_EQ(quen_connect_step::connected, plan.next(20, &attempt, &until));
  EXPECT_EQ(0, attempt);
  EXPECT_EQ(1, plan.started());
}

}  // namespace
