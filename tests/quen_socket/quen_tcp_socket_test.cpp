#include "quen_socket/quen_tcp_socket.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quen_socket/quen_ssl.h"
#include "tests/support/free_port.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_server.h"

namespace {

using quen_test::LoopbackListener;

const int kWait = 5000;  // ms; generous, only reached when something is wrong

// While set, connect() in this program finishes a connect that would go on
// in the background before it returns, and then reports success, as some
// systems do for a loopback peer (Linux always reports it under way). The
// descriptor of the last connect finished so is kept for checking.
bool connect_completes_at_once = false;
int completed_at_once_descriptor = -1;

// While above 0, the next select() in this program first continues this
// stopped process (SIGCONT) and clears it.
pid_t continue_at_next_wait = 0;

}  // namespace

extern "C" int select(int count, fd_set* read_set, fd_set* write_set, fd_set* exception_set, timeval* timeout) {
  using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
  static Select next_select = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "select"));
  if (continue_at_next_wait > 0) {
    kill(continue_at_next_wait, SIGCONT);
    continue_at_next_wait = 0;
  }
  return next_select(count, read_set, write_set, exception_set, timeout);
}

extern "C" int connect(int descriptor, const sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static Connect next_connect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  int result = next_connect(descriptor, address, length);
  if (result == 0 || errno != EINPROGRESS || !connect_completes_at_once) return result;
  pollfd done = {descriptor, POLLOUT, 0};
  int pending = 0;
  socklen_t pending_length = sizeof(pending);
  if (poll(&done, 1, kWait) != 1 || getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &pending_length) != 0) {
    return result;  // still under way
  }
  if (pending != 0) {
    errno = pending;
    return -1;
  }
  completed_at_once_descriptor = descriptor;
  return 0;
}

namespace {

// 127.0.0.1; the connect operations write the port themselves.
sockaddr_in loopback_address() {
  sockaddr_in address{};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads from the socket until want bytes arrived or the connection ended.
std::string read_from(quen_tcp_socket& socket, size_t want) {
  std::string got;
  char buffer[512];
  for (int round = 0; round < 100 && got.size() < want; ++round) {
    int count = socket.blocking_read(buffer, sizeof(buffer), kWait);
    if (count < 0) break;
    got.append(buffer, static_cast<size_t>(count));
  }
  return got;
}

// Reads up to want bytes from the peer descriptor: waits up to kWait for
// the first ones, then takes only what is already there.
std::string read_peer(int descriptor, size_t want) {
  std::string got;
  char buffer[512];
  while (got.size() < want) {
    pollfd ready = {descriptor, POLLIN, 0};
    if (poll(&ready, 1, got.empty() ? kWait : 0) != 1) break;
    ssize_t count = read(descriptor, buffer, sizeof(buffer));
    if (count <= 0) break;
    got.append(buffer, static_cast<size_t>(count));
  }
  return got;
}

void pause_briefly() {
  timespec pause = {0, 2 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Polls a connect under way until it ends; returns the last result.
int poll_connect(quen_tcp_socket& socket) {
  int result = 0;
  for (int round = 0; round < 2500 && result == 0; ++round) {
    result = socket.retry_nonblocking_connect();
    if (result == 0) pause_briefly();
  }
  return result;
}

class QuenTcpSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

  // Connects socket to listener and accepts the server side.
  int connect_and_accept(quen_tcp_socket& socket, LoopbackListener& listener) {
    EXPECT_EQ(1, socket.blocking_connect(listener.address(), listener.port(), kWait));
    EXPECT_EQ(tcp_state_connected, socket.state);
    EXPECT_EQ(0, socket.write_error);
    return listener.accept_one();
  }
};

TEST_F(QuenTcpSocketTest, CarriesDataBothWaysUntilThePeerCloses) {
  LoopbackListener listener;
  quen_tcp_socket socket;
  int peer = connect_and_accept(socket, listener);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(listener.port(), socket.peer_address.port());
  EXPECT_EQ(AF_INET, socket.peer_address.family());

  EXPECT_EQ(4, socket.blocking_write("ping", 4, kWait));
  EXPECT_EQ("ping", read_peer(peer, 4));
  ASSERT_EQ(4, write(peer, "pong", 4));
  EXPECT_EQ("pong", read_from(socket, 4));

  listener.close_connection(peer);
  char buffer[8];
  EXPECT_EQ(-1, socket.blocking_read(buffer, sizeof(buffer), kWait));
  EXPECT_EQ(0, socket.read_error);  // orderly close
  EXPECT_EQ(tcp_state_unconnected, socket.state);
  EXPECT_EQ(-1, socket.net_socket.descriptor);
}

TEST_F(QuenTcpSocketTest, NonblockingConnectIsAdvancedByPolling) {
  LoopbackListener listener;
  quen_tcp_socket socket;
  int started = socket.start_nonblocking_connect(listener.address(), listener.port());
  ASSERT_GE(started, 0);
  if (started == 0) {
    EXPECT_EQ(tcp_state_connecting, socket.state);
    EXPECT_EQ(-31, socket.write_error);
    EXPECT_EQ(1, poll_connect(socket));
  }
  EXPECT_EQ(tcp_state_connected, socket.get_connection_status());
  EXPECT_EQ(-1, socket.retry_nonblocking_connect());
  EXPECT_EQ(-43, socket.write_error);
  socket.disconnect_close();
  EXPECT_EQ(tcp_state_unconnected, socket.get_connection_status());
  EXPECT_EQ(-1, socket.retry_nonblocking_connect());
  EXPECT_EQ(-44, socket.write_error);
}

TEST_F(QuenTcpSocketTest, SilentPeerGivesTimeOutsNotErrors) {
  LoopbackListener listener;
  quen_tcp_socket socket;
  ASSERT_GE(connect_and_accept(socket, listener), 0);
  char buffer[8];
  for (int timeout : {0, 20}) {
    EXPECT_EQ(0, socket.blocking_read(buffer, sizeof(buffer), timeout)) << timeout;
  }
  EXPECT_EQ(0, socket.nonblocking_read(buffer, sizeof(buffer)));
  EXPECT_EQ(-30, socket.read_error);  // "would block", a retry code
  EXPECT_EQ(tcp_state_connected, socket.state);
  socket.disconnect_close();
}

TEST_F(QuenTcpSocketTest, FailedConnectsCloseTheDescriptor) {
  // A listener with a full backlog swallows further connection attempts.
  LoopbackListener swallowing(0);
  int fillers[] = {quen_test::start_raw_connect(swallowing.address()),
                   quen_test::start_raw_connect(swallowing.address())};
  int free_port = quen_test::pick_free_port();
  struct Case {
    const char* name;
    sockaddr_in address;
    int port;
    int write_error;
  };
  const Case cases[] = {
      {"nothing listens", loopback_address(), free_port, -40},
      {"no answer", swallowing.address(), swallowing.port(), -41},
  };
  int open_before = quen_network_socket::total_open_socket_count;
  for (const Case& c : cases) {
    quen_tcp_socket socket;
    EXPECT_EQ(-1, socket.blocking_connect(c.address, c.port, 100)) << c.name;
    EXPECT_EQ(c.write_error, socket.write_error) << c.name;
    EXPECT_EQ(tcp_state_unconnected, socket.state) << c.name;
    EXPECT_EQ(-1, socket.net_socket.descriptor) << c.name;
  }
  EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
  for (int fd : fillers) close(fd);
}

// A host's addresses: the connection is made through the one that
// answers and carries data; when none answers, nothing is left open and
// write_error says why. One address is blocking_connect's connect, with
// its attempt reported.
TEST_F(QuenTcpSocketTest, ConnectToAnyTakesTheAddressThatAnswers) {
  LoopbackListener listener;
  const int refusing = quen_test::bind_refusing_port_at("::1", listener.port());
  ASSERT_LE(0, refusing) << "port " << listener.port() << " is taken on ::1";
  quen_ip_addresses addresses(2);
  ASSERT_EQ(1, quen_ip_address_parse("::1", &addresses[0]));
  ASSERT_EQ(1, quen_ip_address_parse("127.0.0.1", &addresses[1]));
  quen_tcp_socket socket;
  quen_connect_report report;
  ASSERT_EQ(1, socket.blocking_connect_any(addresses, listener.port(), kWait, &report));
  EXPECT_EQ(tcp_state_connected, socket.state);
  EXPECT_EQ(AF_INET, socket.peer_address.family());
  EXPECT_EQ(listener.port(), socket.peer_address.port());
  EXPECT_EQ(2u, report.attempts.size());
  int peer = listener.accept_one();
  ASSERT_LE(0, peer);
  EXPECT_EQ(4, socket.blocking_write("ping", 4, kWait));
  EXPECT_EQ("ping", read_peer(peer, 4));
  socket.disconnect_close();

  const int open_before = quen_network_socket::total_open_socket_count;
  const quen_ip_addresses refused = {addresses[0]};
  for (const quen_ip_addresses& to : {addresses, refused}) {
    quen_tcp_socket failing;
    EXPECT_EQ(-1, failing.blocking_connect_any(to, quen_test::pick_free_port(), kWait, &report));
    EXPECT_EQ(-40, failing.write_error);
    EXPECT_EQ(tcp_state_unconnected, failing.state);
    EXPECT_EQ(-1, failing.net_socket.descriptor);
    ASSERT_EQ(to.size(), report.attempts.size());
    EXPECT_EQ(quen_attempt_end::failed, report.attempts.back().end);
    EXPECT_EQ(-40, report.attempts.back().error);
  }
  EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
  close(refusing);
}

TEST_F(QuenTcpSocketTest, ResetByThePeerIsAHardFailure) {
  LoopbackListener listener;
  quen_tcp_socket socket;
  int peer = connect_and_accept(socket, listener);
  listener.close_connection(peer, true);
  char buffer[8];
  EXPECT_EQ(-1, socket.blocking_read(buffer, sizeof(buffer), kWait));
  EXPECT_EQ(-21, socket.read_error);
  EXPECT_EQ(tcp_state_unconnected, socket.state);
  EXPECT_EQ(-1, socket.net_socket.descriptor);
}

TEST_F(QuenTcpSocketTest, WritingToAClosedPeerFailsWithoutEndingTheProcess) {
  LoopbackListener listener;
  quen_tcp_socket socket;
  int peer = connect_and_accept(socket, listener);
  listener.close_connection(peer);
  int result = 0;
  for (int round = 0; round < 100 && result >= 0; ++round) result = socket.blocking_write("data", 4, kWait);
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(socket.write_error == -20 || socket.write_error == -21) << socket.write_error;
  EXPECT_EQ(tcp_state_unconnected, socket.state);
}

TEST_F(QuenTcpSocketTest, KernelTakesOnlyPartOfABigWrite) {
  LoopbackListener listener(8, 4096);
  quen_tcp_socket socket;
  int peer = connect_and_accept(socket, listener);
  int small = 4096;
  setsockopt(socket.net_socket.descriptor, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  const std::string big(4 * 1024 * 1024, 'b');

  int first = socket.nonblocking_write(big.data(), static_cast<int>(big.size()));
  EXPECT_GT(first, 0);
  EXPECT_LT(first, static_cast<int>(big.size()));
  EXPECT_EQ(tcp_state_connected, socket.state);

  // Fill the connection until the kernel takes nothing more.
  int result = first;
  for (int round = 0; round < 1000 && result > 0; ++round) {
    result = socket.nonblocking_write(big.data(), static_cast<int>(big.size()));
  }
  EXPECT_EQ(0, result);
  EXPECT_EQ(-30, socket.write_error);
  EXPECT_EQ(0, socket.blocking_write(big.data(), 10, 0));  // not writable: time-out
  EXPECT_EQ(tcp_state_connected, socket.state);

  // Once the peer reads, writing goes on.
  std::string drained = read_peer(peer, 512 * 1024);
  EXPECT_GT(drained.size(), 0u);
  EXPECT_GT(socket.blocking_write(big.data(), 10, kWait), 0);
  socket.disconnect_close();
}

TEST_F(QuenTcpSocketTest, OperationsCheckTheState) {
  quen_test::LogCapture log;
  LoopbackListener swallowing(0);
  int filler = quen_test::start_raw_connect(swallowing.address());
  quen_tcp_socket socket;
  char buffer[8];

  // Unconnected.
  EXPECT_EQ(-1, socket.nonblocking_read(buffer, sizeof(buffer)));
  EXPECT_EQ(-44, socket.read_error);
  EXPECT_EQ(-1, socket.blocking_write("x", 1, 0));
  EXPECT_EQ(-44, socket.write_error);

  // Connecting (the swallowing listener never completes the connect).
  ASSERT_EQ(0, socket.start_nonblocking_connect(swallowing.address(), swallowing.port()));
  int descriptor = socket.net_socket.descriptor;
  EXPECT_EQ(-1, socket.blocking_read(buffer, sizeof(buffer), 0));
  EXPECT_EQ(-44, socket.read_error);
  EXPECT_EQ(-1, socket.nonblocking_write("x", 1));
  EXPECT_EQ(-44, socket.write_error);
  EXPECT_EQ(-1, socket.start_nonblocking_connect(swallowing.address(), swallowing.port()));
  EXPECT_EQ(-31, socket.write_error);
  EXPECT_EQ(0, socket.retry_nonblocking_connect());
  EXPECT_EQ(0, socket.enable_ssl());
  EXPECT_EQ(0, socket.disable_ssl());
  EXPECT_EQ(0, socket.ssl_enabled);
  EXPECT_EQ(tcp_state_connecting, socket.get_connection_status());
  EXPECT_EQ(descriptor, socket.net_socket.descriptor);
  socket.disconnect_close();
  close(filler);

  // Connected.
  LoopbackListener listener;
  connect_and_accept(socket, listener);
  EXPECT_EQ(-1, socket.start_nonblocking_connect(listener.address(), listener.port()));
  EXPECT_EQ(-43, socket.write_error);
  EXPECT_EQ(0, socket.enable_ssl());
  EXPECT_EQ(0, socket.ssl_enabled);
  EXPECT_EQ(tcp_state_connected, socket.state);
  socket.disconnect_close();

  EXPECT_EQ(
      "Error in quen_tcp_socket::enable_ssl(), socket not in unconnected state.\n"
      "Error in quen_tcp_socket::disable_ssl(), socket not in unconnected state.\n"
      "Error in quen_tcp_socket::enable_ssl(), socket not in unconnected state.\n",
      log.text());
}

TEST_F(QuenTcpSocketTest, EmptyBuffersDoNothing) {
  quen_tcp_socket socket;
  char buffer[4];
  EXPECT_EQ(0, socket.nonblocking_read(nullptr, 4));
  EXPECT_EQ(0, socket.blocking_read(buffer, 0, 0));
  EXPECT_EQ(0, socket.nonblocking_write(nullptr, 4));
  EXPECT_EQ(0, socket.blocking_write("x", -1, 0));
  EXPECT_EQ(0, socket.read_error);
  EXPECT_EQ(0, socket.write_error);
}

TEST_F(QuenTcpSocketTest, DestructorClosesAForgottenConnection) {
  quen_test::LogCapture log;
  LoopbackListener listener;
  int open_before = quen_network_socket::total_open_socket_count;
  {
    quen_tcp_socket socket;
    connect_and_accept(socket, listener);
    EXPECT_EQ(open_before + 1, quen_network_socket::total_open_socket_count);
  }
  EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
  EXPECT_EQ("Error in ~quen_tcp_socket(), socket not closed.\n", log.text());
}

// TLS against a real openssl s_server with a throw-away authority.
class QuenTcpSocketTlsTest : public QuenTcpSocketTest {
 protected:
  static void SetUpTestSuite() {
    QuenTcpSocketTest::SetUpTestSuite();
    certificates_ = new quen_test::TestCertificates;
    ASSERT_TRUE(certificates_->make("DNS:localhost,IP:127.0.0.1"));
    start_trusting_test_authority();
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }

  static void start_trusting_test_authority() {
    quen_ssl_set_rsa_chain_file(certificates_->ca_file().c_str());
    ASSERT_EQ(1, quen_ssl_startup());
  }

  // Starts s_server with extra arguments; fails the test when it does not run.
  void start_server(const std::vector<std::string>& extra_args = {}) {
    ASSERT_TRUE(server_.start(certificates_->cert_file(), certificates_->key_file(), extra_args));
  }

  // A blocking TLS connect to the server expecting host (null for none).
  int connect_tls(quen_tcp_socket& socket, const char* host) {
    EXPECT_EQ(1, socket.enable_ssl());
    socket.set_expected_host_name(host);
    return socket.blocking_connect(loopback_address(), server_.port(), kWait);
  }

  // Checks a handshake that failed: TLS connecting, descriptor still open.
  static void expect_failed_handshake(quen_tcp_socket& socket, const std::string& what) {
    EXPECT_EQ(-21, socket.write_error) << what;
    EXPECT_EQ(tcp_state_ssl_connecting, socket.state) << what;
    EXPECT_NE(-1, socket.net_socket.descriptor) << what;
    socket.disconnect_close();
    EXPECT_EQ(tcp_state_unconnected, socket.state);
  }

  static quen_test::TestCertificates* certificates_;
  quen_test::TlsServer server_;
};

quen_test::TestCertificates* QuenTcpSocketTlsTest::certificates_ = nullptr;

TEST_F(QuenTcpSocketTlsTest, HandshakeCarriesDataBothWays) {
  start_server();
  quen_tcp_socket socket;
  ASSERT_EQ(1, connect_tls(socket, "localhost"));
  EXPECT_EQ(tcp_state_connected, socket.state);
  EXPECT_EQ(6, socket.blocking_write("hello\n", 6, kWait));
  EXPECT_EQ("olleh\n", read_from(socket, 6));
  EXPECT_EQ(7, socket.blocking_write("second\n", 7, kWait));
  EXPECT_EQ("dnoces\n", read_from(socket, 7));
  socket.disconnect_close();
}

// A server that offers only TLS 1.0 or 1.1 (with RSA key exchange, which
// OpenSSL 3 still completes at security level 0) fails the handshake.
TEST_F(QuenTcpSocketTlsTest, VersionsBelowTls12AreRefused) {
  for (const char* version : {"-tls1", "-tls1_1"}) {
    start_server({version, "-cipher", "AES128-SHA:@SECLEVEL=0"});
    quen_tcp_socket socket;
    EXPECT_EQ(-1, connect_tls(socket, "localhost")) << version;
    expect_failed_handshake(socket, version);
    server_.stop();
  }
}

TEST_F(QuenTcpSocketTlsTest, CertificateMustNameTheExpectedHost) {
  start_server();
  struct Case {
    const char* host;
    int result;
  };
  const Case cases[] = {
      {"localhost", 1},     {"LOCALHOST", 1},  {"127.0.0.1", 1}, {nullptr, 1},  // the chain alone
      {"wrong.example", -1}, {"127.0.0.2", -1}, {"localhost.", -1},
  };
  for (const Case& c : cases) {
    std::string what = c.host ? c.host : "(no host)";
    quen_test::LogCapture log;
    quen_tcp_socket socket;
    ASSERT_EQ(c.result, connect_tls(socket, c.host)) << what;
    if (c.result == 1) {
      EXPECT_EQ(tcp_state_connected, socket.state) << what;
      socket.disconnect_close();
      continue;
    }
    expect_failed_handshake(socket, what);
    EXPECT_NE(std::string::npos, log.text().find("SSL connect failed in quen_tcp_socket::ssl_retry_connect().\n"))
        << log.text();
  }
}

// Names are checked against the certificate's DNS names and sent as the
// server name; addresses, IPv4 and IPv6, against its IP addresses, and
// never sent (the server refuses every name but one the client never
// sends). The subject's common name never counts.
TEST_F(QuenTcpSocketTlsTest, AddressesAreCheckedAgainstIpEntriesAndNamesNeverAgainstTheCommonName) {
  ASSERT_TRUE(certificates_->add_server("v6", "DNS:localhost,IP:::1"));
  ASSERT_TRUE(certificates_->add_server("cn_only", "", "localhost"));
  struct Case {
    const char* server_ip;
    const char* cert;      // the server's certificate
    bool refuses_names;    // the server refuses every server name sent
    const char* host;      // expected by the client; null: none
    int result;
  };
  const Case cases[] = {
      {"::1", "v6", true, "::1", 1},
      {"::1", "v6", true, "0:0:0:0:0:0:0:1", 1},
      {"::1", "v6", true, "::2", -1},
      {"::1", "v6", true, "localhost", -1},  // sent as the server name
      {"::1", "v6", false, "localhost", 1},
      {"127.0.0.1", "server", true, "127.0.0.1", 1},
      {"127.0.0.1", "cn_only", false, "localhost", -1},
      {"127.0.0.1", "cn_only", false, nullptr, 1},  // the chain alone
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.server_ip) + " " + c.cert + " " + (c.host ? c.host : "(no host)");
    std::vector<std::string> args;
    if (c.refuses_names) {
      args = {"-servername", "never.example", "-servername_fatal", "-cert2", certificates_->cert_file(c.cert),
              "-key2", certificates_->key_file(c.cert)};
    }
    server_.listen_on(c.server_ip);
    ASSERT_TRUE(server_.start(certificates_->cert_file(c.cert), certificates_->key_file(c.cert), args)) << what;
    quen_ip_addresses addresses(1);
    ASSERT_EQ(1, quen_ip_address_parse(c.server_ip, &addresses[0]));
    quen_tcp_socket socket;
    ASSERT_EQ(1, socket.enable_ssl());
    socket.set_expected_host_name(c.host);
    EXPECT_EQ(c.result, socket.blocking_connect_any(addresses, server_.port(), kWait, nullptr)) << what;
    socket.disconnect_close();
    server_.stop();
  }
  server_.listen_on("127.0.0.1");
}

TEST_F(QuenTcpSocketTlsTest, ExpectedHostIsSentAsServerName) {
  struct Case {
    const char* server_name;
    int result;
  };
  const Case cases[] = {{"localhost", 1}, {"other.example", -1}};
  for (const Case& c : cases) {
    // The server refuses a client that names another host.
    start_server({"-servername", c.server_name, "-servername_fatal", "-cert2", certificates_->cert_file(), "-key2",
                  certificates_->key_file()});
    quen_tcp_socket socket;
    EXPECT_EQ(c.result, connect_tls(socket, "localhost")) << c.server_name;
    socket.disconnect_close();
    server_.stop();
  }
}

TEST_F(QuenTcpSocketTlsTest, UntrustedAuthorityFailsWithTheDefaultStore) {
  start_server();
  quen_ssl_set_rsa_chain_file(nullptr);
  ASSERT_EQ(1, quen_ssl_startup());
  quen_tcp_socket socket;
  EXPECT_EQ(-1, connect_tls(socket, "localhost"));
  expect_failed_handshake(socket, "default store");
  start_trusting_test_authority();
}

TEST_F(QuenTcpSocketTlsTest, PlainServerFailsTheHandshake) {
  quen_test::TempDir root;
  quen_test::NginxServer nginx;
  ASSERT_TRUE(nginx.start(root.path()));
  quen_tcp_socket socket;
  ASSERT_EQ(1, socket.enable_ssl());
  EXPECT_EQ(-1, socket.blocking_connect(loopback_address(), nginx.port(), kWait));
  expect_failed_handshake(socket, "plain HTTP server");
}

TEST_F(QuenTcpSocketTlsTest, NonblockingHandshakeIsAdvancedByPolling) {
  start_server();
  quen_tcp_socket socket;
  ASSERT_EQ(1, socket.enable_ssl());
  socket.set_expected_host_name("localhost");
  int started = socket.start_nonblocking_connect(loopback_address(), server_.port());
  ASSERT_EQ(0, started);
  EXPECT_EQ(1, poll_connect(socket));
  EXPECT_EQ(tcp_state_connected, socket.state);
  EXPECT_EQ(3, socket.blocking_write("ab\n", 3, kWait));
  EXPECT_EQ("ba\n", read_from(socket, 3));
  socket.disconnect_close();
}

// Connects complete at once while an object lives.
class ConnectsCompleteAtOnce {
 public:
  ConnectsCompleteAtOnce() {
    completed_at_once_descriptor = -1;
    connect_completes_at_once = true;
  }
  ~ConnectsCompleteAtOnce() { connect_completes_at_once = false; }
};

// Stops a process (SIGSTOP) until continue_it() or the end of the object.
// A stopped server still gets its connections from the kernel but answers
// nothing, so the first handshake step is sure to find no answer.
class PausedProcess {
 public:
  // pid must be a child of this process.
  explicit PausedProcess(pid_t pid) : pid_(pid) {
    if (pid_ <= 0) return;  // never a process group
    kill(pid_, SIGSTOP);
    siginfo_t info;
    waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT);
  }
  ~PausedProcess() { continue_it(); }
  void continue_it() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  // Continues the process at the first wait of this program, which comes
  // only after the first handshake step.
  void continue_at_first_wait() { continue_at_next_wait = pid_; }

 private:
  pid_t pid_;
};

TEST_F(QuenTcpSocketTlsTest, HandshakeGoesOnAfterAConnectThatCompletedAtOnce) {
  start_server();
  ASSERT_GT(server_.pid(), 0);
  quen_test::LogCapture log;
  for (bool blocking : {false, true}) {
    quen_tcp_socket socket;
    ASSERT_EQ(1, socket.enable_ssl());
    socket.set_expected_host_name("localhost");
    ConnectsCompleteAtOnce at_once;
    PausedProcess paused(server_.pid());
    if (blocking) {
      paused.continue_at_first_wait();
      EXPECT_EQ(1, socket.blocking_connect(loopback_address(), server_.port(), kWait));
      EXPECT_EQ(0, continue_at_next_wait) << "the handshake never waited";
    } else {
      // The first handshake step has sent its greeting and waits for the
      // answer: the state a blocking connect has to go on from.
      EXPECT_EQ(0, socket.start_nonblocking_connect(loopback_address(), server_.port()));
      EXPECT_EQ(tcp_state_ssl_connecting, socket.state);
      paused.continue_it();
      EXPECT_EQ(1, poll_connect(socket));
    }
    EXPECT_NE(-1, completed_at_once_descriptor) << blocking;
    EXPECT_EQ(tcp_state_connected, socket.state) << blocking;
    EXPECT_EQ(0, socket.write_error) << blocking;
    EXPECT_EQ(3, socket.blocking_write("cd\n", 3, kWait)) << blocking;
    EXPECT_EQ("dc\n", read_from(socket, 3)) << blocking;
    socket.disconnect_close();
  }
  EXPECT_EQ("", log.text());
}

// Accepts one connection and answers the greeting with the header of a
// large handshake record, then one byte of it every 50 ms, so that no single
// wait of the client runs out, until stopped (or for 20 s).
class DribblingPeer {
 public:
  DribblingPeer() : thread_(&DribblingPeer::run, this) {}
  ~DribblingPeer() {
    stop_ = true;
    thread_.join();
  }
  sockaddr_in address() const { return listener_.address(); }
  int port() const { return listener_.port(); }

 private:
  void run() {
    int peer = listener_.accept_one();
    if (peer < 0) return;
    const unsigned char header[] = {0x16, 0x03, 0x03, 0x40, 0x00};  // handshake, 16 KiB
    if (write(peer, header, sizeof header) != static_cast<ssize_t>(sizeof header)) return;
    for (int round = 0; round < 400 && !stop_; ++round) {
      timespec pause = {0, 50 * 1000 * 1000};
      nanosleep(&pause, nullptr);
      if (write(peer, "\x02", 1) != 1) return;
    }
  }

  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A peer that never answers the greeting, and one that answers too slowly
// to ever finish: the whole connect ends at the time-out, with its code.
TEST_F(QuenTcpSocketTlsTest, HandshakeEndsAtTheTimeOut) {
  LoopbackListener silent;
  DribblingPeer dribbling;
  struct Case {
    const char* name;
    sockaddr_in address;
    int port;
  };
  const Case cases[] = {
      {"silent", silent.address(), silent.port()},
      {"dribbling", dribbling.address(), dribbling.port()},
  };
  for (const Case& c : cases) {
    quen_tcp_socket socket;
    ASSERT_EQ(1, socket.enable_ssl());
    const time_t started = time(nullptr);
    EXPECT_EQ(-1, socket.blocking_connect(c.address, c.port, 500)) << c.name;
    EXPECT_LT(time(nullptr) - started, 15) << c.name;
    EXPECT_EQ(-41, socket.write_error) << c.name;
    EXPECT_EQ(tcp_state_ssl_connecting, socket.state) << c.name;
    socket.disconnect_close();
  }
}

TEST_F(QuenTcpSocketTlsTest, ServerGoneWithoutCloseNoticeIsAnError) {
  start_server();
  quen_tcp_socket socket;
  ASSERT_EQ(1, connect_tls(socket, "localhost"));
  server_.stop();
  char buffer[8];
  int result = 0;
  for (int round = 0; round < 100 && result == 0; ++round) result = socket.blocking_read(buffer, sizeof(buffer), kWait);
  EXPECT_EQ(-1, result);
  EXPECT_EQ(-21, socket.read_error);
  EXPECT_EQ(tcp_state_unconnected, socket.state);
}

TEST_F(QuenTcpSocketTlsTest, WithoutAContextNoConnectionCanBeMade) {
  quen_test::LogCapture log;
  LoopbackListener listener;
  SSL_CTX* context = global_ssl_context;
  global_ssl_context = nullptr;
  quen_tcp_socket socket;
  ASSERT_EQ(1, socket.enable_ssl());
  EXPECT_EQ(0, socket.blocking_connect(listener.address(), listener.port(), kWait));
  global_ssl_context = context;
  EXPECT_EQ(tcp_state_connecting, socket.state);
  EXPECT_EQ(nullptr, socket.ssl);
  socket.disconnect_close();
  EXPECT_EQ(0u, log.text().find("Unable to allocate SSL struct in quen_tcp_socket::ssl_try_connect(), did you run "
                                "quen_ssl_startup()?\n"))
      << log.text();
}

}  // namespace
