/*
 * Makes a listening socket whose whole backlog is taken by its own connection, which is never
 * accepted. port_ is set only when every step succeeds; otherwise it stays 0, and the destructor
 * closes whatever sockets were opened.
 */
#include "tests/support/dropping_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/free_port.h"

namespace quen_test {

DroppingPort::DroppingPort(const std::string& ip, int port) {
  sockaddr_storage address;
  const socklen_t length = socket_address_of(ip, port, &address);
  // A length of 0 means socket_address_of could not use ip and port.
  listener_ = length == 0 ? -1 : socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t bound_length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 0) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &bound_length) != 0) {
    return;
  }
  // The connection that fills the queue: made, and waiting to be accepted
  // for as long as the port lives.
  filler_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  pollfd queued = {listener_, POLLIN, 0};
  if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), bound_length) != 0 ||
      poll(&queued, 1, 10000) != 1) {
    return;
  }
  port_ = bound_port(listener_);
}

DroppingPort::~DroppingPort() {
  if (filler_ >= 0) close(filler_);
  if (listener_ >= 0) close(listener_);
}

}  // namespace quen_test
