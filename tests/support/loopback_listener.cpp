#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quen_test {

LoopbackListener::LoopbackListener(int backlog, int receive_buffer) {
  fd_ = bind_loopback(&port_);
  if (fd_ >= 0 && receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
  // On any failure port() reports 0; a descriptor that bound but did not listen stays in fd_ and
  // the destructor closes it.
  if (fd_ < 0 || listen(fd_, backlog) != 0) {
    ADD_FAILURE() << "cannot listen on a loopback port";
    port_ = 0;
  }
}

int bind_loopback(int* port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The address's port is 0, so bind lets the kernel choose one; getsockname then reads the chosen
  // port back into address.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

LoopbackListener::~LoopbackListener() {
  for (int fd : accepted_) close(fd);
  if (fd_ >= 0) close(fd_);
}

sockaddr_in LoopbackListener::address() const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int LoopbackListener::accept_one() {
  pollfd ready = {fd_, POLLIN, 0};
  // Gives -1 when the 10 s pass with nothing to accept or poll fails.
  if (poll(&ready, 1, 10000) != 1) return -1;
  int fd = accept(fd_, nullptr, nullptr);
  if (fd >= 0) accepted_.push_back(fd);
  return fd;
}

void LoopbackListener::close_connection(int descriptor, bool reset) {
  if (reset) {
    // Lingering with a zero time makes close send a reset instead of an orderly FIN.
    linger abort_on_close = {1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
  }
  close(descriptor);
  // Dropped from accepted_ so the destructor does not close the same number again.
  accepted_.erase(std::remove(accepted_.begin(), accepted_.end(), descriptor), accepted_.end());
}

int start_raw_connect(const sockaddr_in& address) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The result is not checked: a non-blocking connect normally reports EINPROGRESS, and the
  // outcome is seen later on the descriptor.
  connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return fd;
}

}  // namespace quen_test
