/*
 * Relays loopback TCP connections to target_port_, one at a time, on a thread of its own. serve
 * accepts; relay reads the request head and decides under mutex_ whether this request is cut, then
 * forwards the head and moves bytes both ways through pass until either side ends or the response
 * budget is spent. cut_bytes_ starts at -1, meaning no cut. The first matching request takes the
 * budget and sets it to 0, so each later matching request is closed before the server is
 * contacted. Every poll includes the wake pipe, so the destructor's byte ends any wait.
 */
#include "tests/support/cutting_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_listener.h"
#include "tests/support/request_head.h"

namespace quen_test {

namespace {

int connect_to_loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool send_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
    // Any send that makes no progress ends the transfer.
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

CuttingRelay::CuttingRelay(int target_port) : target_port_(target_port) {
  listen_fd_ = bind_loopback(&port_);
  // On any failure no thread starts, so the destructor only closes descriptors.
  if (listen_fd_ < 0 || listen(listen_fd_, 8) != 0 || pipe(wake_pipe_) != 0) {
    ADD_FAILURE() << "cannot start the cutting relay";
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

CuttingRelay::~CuttingRelay() {
  if (thread_.joinable()) {
    char stop = 's';
    if (write(wake_pipe_[1], &stop, 1) != 1) ADD_FAILURE() << "cannot stop the cutting relay";
    thread_.join();
  }
  for (int fd : {listen_fd_, wake_pipe_[0], wake_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string CuttingRelay::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

void CuttingRelay::cut(const std::string& path, long bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cut_path_ = path;
  cut_bytes_ = bytes;
}

int CuttingRelay::cuts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cuts_;
}

void CuttingRelay::serve() {
  for (;;) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    relay(client);
    close(client);
  }
}

void CuttingRelay::relay(int client) {
  // The request head decides whether this response is cut.
  const std::string head = read_request_head(client, wake_pipe_[0]);
  // A head without its blank line (the client left or the relay is ending) is dropped without
  // contacting the server.
  if (head.find("\r\n\r\n") == std::string::npos) return;
  // -1 means no limit: the response passes whole.
  long budget = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cut_path_.empty() && request_path(head) == cut_path_) {
      // After cut("/a", 1000) the first request for /a gets 1000 bytes, and every later one gets a
      // budget of 0.
      budget = cut_bytes_;
      cut_bytes_ = 0;  // later requests for the path get nothing
      ++cuts_;
    }
  }
  // A repeat request for the cut path is closed unanswered, yet counted in cuts_.
  if (budget == 0) return;
  int server = connect_to_loopback(target_port_);
  if (server < 0) return;
  if (send_all(server, head.data(), head.size())) {
    for (;;) {
      pollfd ready[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
      if (poll(ready, 3, -1) < 0 || ready[2].revents != 0) break;
      if (ready[0].revents != 0 && !pass(client, server, nullptr)) break;
      // Only bytes from server to client are counted against the budget.
      if (ready[1].revents != 0 && !pass(server, client, budget < 0 ? nullptr : &budget)) break;
    }
  }
  close(server);
}

bool CuttingRelay::pass(int from, int to, long* budget) {
  char block[65536];
  size_t wanted = sizeof block;
  // For a budget of 100000 the first read asks for 65536 and leaves 34464; the next asks for at
  // most 34464 and leaves 0.
  if (budget && static_cast<size_t>(*budget) < wanted) wanted = static_cast<size_t>(*budget);
  ssize_t n = read(from, block, wanted);
  if (n <= 0 || !send_all(to, block, static_cast<size_t>(n))) return false;
  if (budget) *budget -= n;
  // A budget reaching 0 ends the relay right after those last bytes are sent.
  return !budget || *budget > 0;
}

}  // namespace quen_test
