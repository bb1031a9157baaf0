/*
 * Serves canned HTTP answers on a loopback port from a thread of its own. serve waits on the
 * listening socket and the read end of a wake pipe, accepts one connection at a time and passes it
 * to answer. answer records the request head and chooses a script under mutex_: a queued one-shot
 * script in once_ wins over the standing entry in responses_, and with neither the client gets
 * kNotFound. play writes the steps through write_all and pause, which also watch the wake pipe, so
 * the destructor's single byte ends any wait and the thread can be joined.
 */
#include "tests/support/canned_http_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_listener.h"
#include "tests/support/request_head.h"

namespace quen_test {

namespace {

// The answer for a path with no script; "Connection: close" matches the server closing each
// connection after its answer.
const char kNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

CannedHttpServer::CannedHttpServer(bool listening) {
  int port = 0;
  listen_fd_ = bind_loopback(&port);
  // On failure port_ stays 0, and start_listening checks port_ so that no thread is ever started.
  if (listen_fd_ < 0 || pipe(wake_pipe_) != 0) {
    ADD_FAILURE() << "cannot start the canned HTTP server";
    return;
  }
  port_ = port;
  if (listening) start_listening();
}

void CannedHttpServer::start_listening() {
  // port_ of 0 means construction failed, and a joinable thread means the server already listens,
  // so a second call does nothing.
  if (port_ == 0 || thread_.joinable()) return;
  if (listen(listen_fd_, 8) != 0) {
    ADD_FAILURE() << "the canned HTTP server cannot listen";
    return;
  }
  // The thread uses this object, so the destructor must wake and join it before the members go
  // away.
  thread_ = std::thread([this] { serve(); });
}

CannedHttpServer::~CannedHttpServer() {
  // A server never made to listen has no thread, and only its descriptors are closed.
  if (thread_.joinable()) {
    char stop = 's';
    if (write(wake_pipe_[1], &stop, 1) != 1) ADD_FAILURE() << "cannot stop the canned HTTP server";
    thread_.join();
  }
  // Descriptors still at -1 (a failed bind or pipe) are skipped.
  for (int fd : {listen_fd_, wake_pipe_[0], wake_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void CannedHttpServer::set_response(const std::string& path, const std::string& bytes) {
  set_script(path, {CannedStep{bytes}}, CannedEnd::close);
}

void CannedHttpServer::set_script(const std::string& path, const std::vector<CannedStep>& steps, CannedEnd end) {
  std::lock_guard<std::mutex> lock(mutex_);
  responses_[path] = Script{steps, end};
}

void CannedHttpServer::set_script_once(const std::string& path, const std::vector<CannedStep>& steps,
                                       CannedEnd end) {
  std::lock_guard<std::mutex> lock(mutex_);
  once_[path].push_back(Script{steps, end});
}

void CannedHttpServer::set_responses(const std::string& path, const std::vector<std::string>& responses) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both maps are cleared first, so one-shot scripts queued earlier cannot come before the new
    // answers.
    once_.erase(path);
    responses_.erase(path);
  }
  // All but the last become one-shot scripts. For {"a","b","c"}, requests 1 and 2 get "a" and "b"
  // and every later request gets "c"; an empty list leaves the path answered by the 404.
  for (size_t i = 0; i + 1 < responses.size(); ++i) set_script_once(path, {CannedStep{responses[i]}}, CannedEnd::close);
  if (!responses.empty()) set_response(path, responses.back());
}

std::vector<std::string> CannedHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string CannedHttpServer::ok_response(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void CannedHttpServer::serve() {
  for (;;) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // The wake byte is never read, so the pipe stays readable and the polls in write_all and pause
    // also see it.
    if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
    int connection = accept(listen_fd_, nullptr, nullptr);
    if (connection < 0) continue;
    if (answer(connection) == CannedEnd::reset) {
      linger abort = {1, 0};
      // SO_LINGER on with a zero timeout makes close reset the connection instead of closing it in
      // an orderly way.
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(connection);
  }
}

CannedEnd CannedHttpServer::answer(int connection) {
  std::string head = read_request_head(connection, -1);
  Script script{{CannedStep{kNotFound}}, CannedEnd::close};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The head is recorded before a script is chosen, so requests that get the 404 are listed too.
    requests_.push_back(head);
    const std::string path = request_path(head);
    auto queued = once_.find(path);
    auto found = responses_.find(path);
    // A deque emptied by earlier requests falls through to the standing script.
    if (queued != once_.end() && !queued->second.empty()) {
      // The script is copied under the lock and played outside it, so a slow client never blocks
      // the test's setters.
      script = queued->second.front();
      queued->second.pop_front();
    } else if (found != responses_.end()) {
      script = found->second;
    }
  }
  // hold applies only when every step was written, and it then waits with no time limit for the
  // client or the server to end.
  if (play(connection, script) && script.end == CannedEnd::hold) pause(connection, -1);
  return script.end;
}

bool CannedHttpServer::play(int connection, const Script& script) {
  for (const CannedStep& step : script.steps) {
    // With kForever (-1) the loop ends only when a write or pause fails; a repeat of 0 writes
    // nothing.
    for (long i = 0; step.repeat == CannedStep::kForever || i < step.repeat; ++i) {
      if (!write_all(connection, step.bytes)) return false;
      if (step.pause_ms > 0 && !pause(connection, step.pause_ms)) return false;
    }
  }
  return true;
}

bool CannedHttpServer::write_all(int connection, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready[2] = {{connection, POLLOUT, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) return false;
    // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE, and MSG_DONTWAIT keeps send from
    // blocking past what poll reported.
    ssize_t n = send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A result of 0, or any error other than EAGAIN or EINTR, counts as a failed connection.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CannedHttpServer::pause(int connection, int ms) {
  pollfd ready[2] = {{connection, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  int result = poll(ready, 2, ms);
  // A timeout with nothing from either side means the pause ran its full length.
  if (result == 0) return true;
  if (result < 0 || ready[1].revents != 0) return false;
  // Anything from the client after its request is taken as its leaving.
  return false;
}

}  // namespace quen_test
