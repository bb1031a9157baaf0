/*
 * Gives tests loopback TCP ports. socket_address_of turns an IP text and a port into a sockaddr,
 * and the other functions build on it. A port is picked by binding to port 0 and reading back the
 * kernel's choice with getsockname. pick_free_port releases that port at once, while
 * bind_refusing_port keeps the socket, so the port stays taken and, never listened on, refuses
 * connections. start_on_free_port pairs picking with wait_for_port to retry a server start.
 */
#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace quen_test {

unsigned socket_address_of(const std::string& ip, int port, void* address) {
  sockaddr_in v4{};
  if (inet_pton(AF_INET, ip.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    memcpy(address, &v4, sizeof v4);
    return sizeof v4;
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) != 1) return 0;
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  memcpy(address, &v6, sizeof v6);
  return sizeof v6;
}

int bind_refusing_port_at(const std::string& ip, int port) {
  sockaddr_storage address;
  const socklen_t length = socket_address_of(ip, port, &address);
  if (length == 0) return -1;
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int bound_port(int fd) {
  sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  // ss_family picks the layout that holds the port; both keep it in network byte order, hence
  // ntohs.
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

int bind_refusing_port(int* port) {
  int fd = bind_refusing_port_at("127.0.0.1", 0);
  if (fd < 0) return -1;
  *port = bound_port(fd);
  return fd;
}

int pick_free_port(const std::string& ip) {
  int fd = bind_refusing_port_at(ip, 0);
  if (fd < 0) return 0;
  int port = bound_port(fd);
  close(fd);
  return port;
}

bool wait_for_port(int port, int timeout_ms, const std::string& ip) {
  sockaddr_storage address;
  const socklen_t length = socket_address_of(ip, port, &address);
  if (length == 0) return false;
  // One connect attempt every 20 ms, plus the time connect itself takes: a timeout_ms of 100 gives
  // six attempts, at waited 0, 20, 40, 60, 80 and 100.
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    int fd = socket(address.ss_family, SOCK_STREAM, 0);
    if (fd < 0) return false;
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    if (up) return true;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

int start_on_free_port(ChildProcess* process, const std::function<bool(int port)>& start) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = pick_free_port();
    if (port == 0) continue;
    // A start that reports failure ends the search at once; only a server that never listens is
    // stopped and the next port tried.
    if (!start(port)) return 0;
    if (wait_for_port(port, 10000)) return port;
    process->stop();
  }
  return 0;
}

}  // namespace quen_test
