// Connects raced over real loopback sockets of both families: a port that
// listens, one that refuses (bound, not listening) and one that drops
// every connect (tests/support/dropping_port.h), on ::1 and 127.0.0.1 at
// the same port number, in the orders a name service might give them.

#include "quen_socket/quen_connect_race.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "quen_core/quen_clock.h"
#include "tests/support/dropping_port.h"
#include "tests/support/free_port.h"

namespace {

using quen_test::DroppingPort;

enum Kind { kListens, kRefuses, kDrops };

// One address's peer at the shared port, held while it lives.
class Peer {
 public:
  Peer(const std::string& ip, int port, Kind kind) {
    if (kind == kDrops) {
      dropping_.reset(new DroppingPort(ip, port));
      ok_ = dropping_->port() == port;
      return;
    }
    fd_ = quen_test::bind_refusing_port_at(ip, port);
    ok_ = fd_ >= 0 && (kind == kRefuses || listen(fd_, 8) == 0);
  }
  ~Peer() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  std::unique_ptr<DroppingPort> dropping_;
  bool ok_ = false;
};

struct Address {
  const char* ip;
  Kind kind;
};

const char* end_text(quen_attempt_end end) {
  switch (end) {
    case quen_attempt_end::connected:
      return "connected";
    case quen_attempt_end::failed:
      return "failed";
    case quen_attempt_end::outrun:
      return "outrun";
    case quen_attempt_end::out_of_time:
      return "out of time";
  }
  return "?";
}

struct Case {
  const char* name;
  std::vector<Address> addresses;
  int result;
  const char* report;  // "ADDRESS END[ ERROR]; ..." in the order started
};

TEST(QuenConnectRace, FirstConnectionMadeWinsAndEveryAttemptIsReported) {
  const Case cases[] = {
      {"the first refuses", {{"::1", kRefuses}, {"127.0.0.1", kListens}}, 1, "::1 failed -40; 127.0.0.1 connected"},
      {"the first drops the connect", {{"::1", kDrops}, {"127.0.0.1", kListens}}, 1,
       "::1 outrun; 127.0.0.1 connected"},
      {"IPv6 serves after an IPv4 black hole", {{"127.0.0.1", kDrops}, {"::1", kListens}}, 1,
       "127.0.0.1 outrun; ::1 connected"},
      {"the first serves", {{"::1", kListens}, {"127.0.0.1", kDrops}}, 1, "::1 connected"},
      {"every address refuses", {{"127.0.0.1", kRefuses}, {"::1", kRefuses}}, quen_error_refused,
       "127.0.0.1 failed -40; ::1 failed -40"},
      {"every address drops the connect", {{"::1", kDrops}, {"127.0.0.1", kDrops}}, quen_error_timeout,
       "::1 out of time; 127.0.0.1 out of time"},
      {"no address", {}, quen_error_bad_argument, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A port number free on both addresses for the peers of the case.
    std::vector<std::unique_ptr<Peer>> peers;
    int port = 0;
    for (int tries = 0; tries < 20 && port == 0; ++tries) {
      port = quen_test::pick_free_port();
      peers.clear();
      for (const Address& a : c.addresses) {
        peers.emplace_back(new Peer(a.ip, port, a.kind));
        if (!peers.back()->ok()) port = 0;
      }
    }
    ASSERT_NE(0, port);
    quen_ip_addresses addresses;
    for (const Address& a : c.addresses) {
      quen_ip_address address;
      ASSERT_EQ(1, quen_ip_address_parse(a.ip, &address));
      addresses.push_back(address);
    }

    const int open_before = quen_network_socket::total_open_socket_count;
    quen_network_socket winner;
    quen_ip_address winner_address;
    quen_connect_report report;
    // Generous, yet short enough for the black holes to end it.
    const long long deadline_ms = quen_monotonic_ms() + (c.result == quen_error_timeout ? 600 : 10000);
    EXPECT_EQ(c.result, quen_connect_race(addresses, port, deadline_ms, &winner, &winner_address, &report));

    std::string reported;
    for (const quen_connect_attempt& attempt : report.attempts) {
      char text[kQuenIpAddressTextSize];
      reported += (reported.empty() ? "" : "; ") + std::string(quen_ip_address_text(attempt.address, text, sizeof text)) +
                  " " + end_text(attempt.end);
      if (attempt.end == quen_attempt_end::failed) reported += " " + std::to_string(attempt.error);
      EXPECT_EQ(port, attempt.address.port());
    }
    EXPECT_EQ(c.report, reported);
    if (c.result != 1) {
      EXPECT_EQ(-1, winner.descriptor);
      EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
      continue;
    }
    // The winner's descriptor is connected to the address reported.
    ASSERT_NE(-1, winner.descriptor);
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    ASSERT_EQ(0, getpeername(winner.descriptor, reinterpret_cast<sockaddr*>(&peer), &length));
    EXPECT_EQ(winner_address.family(), peer.ss_family);
    EXPECT_EQ(port, winner_address.port());
    EXPECT_EQ(open_before + 1, quen_network_socket::total_open_socket_count);
    winner.close();
  }
}

}  // namespace
