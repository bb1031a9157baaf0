// A scripted HTTP peer for tests: answers each request with bytes the test
// chose for its path, exactly as given, then closes the connection in an
// orderly way. It serves what nginx will not: responses cut short, bodies
// without a length, chunked bodies, made-up headers; and, with a script,
// hostile peers: silence, a stall, a drip, endless bytes.
//
// The server listens on a free loopback port and answers on a thread of its
// own, one connection at a time, from construction to destruction (which
// ends a script still running or holding its connection). Set the
// responses before the client asks; the other methods may be called from
// the test's thread at any time.

#ifndef TESTS_SUPPORT_CANNED_HTTP_SERVER_H
#define TESTS_SUPPORT_CANNED_HTTP_SERVER_H

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quen_test {

// One step of a scripted answer: bytes written as they are, then a pause,
// the whole repeated repeat times (kForever: until the client leaves or the
// server ends).
struct CannedStep {
  static constexpr long kForever = -1;
  std::string bytes;
  int pause_ms = 0;
  long repeat = 1;
};

// What a scripted answer does once its steps are done: close the
// connection in an orderly way, hold it open, or reset it.
enum class CannedEnd { close, hold, reset };

class CannedHttpServer {
 public:
  // Listens at once, or, when listening is false, only once start_listening
  // is called: until then the port is taken but refuses connections.
  explicit CannedHttpServer(bool listening = true);
  // Stops the thread and closes the port.
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  int port() const { return port_; }

  // Starts listening and answering (once; for a server made not
  // listening).
  void start_listening();

  // The bytes written in answer to a request for path (head and body, as
  // they are). A path without a response gets a 404 with an empty body.
  void set_response(const std::string& path, const std::string& bytes);

  // The answer to a request for path: steps in order, then end (hold keeps
  // the connection open without a byte until the client closes it).
  void set_script(const std::string& path, const std::vector<CannedStep>& steps, CannedEnd end);

  // The answer to the next request for path, once, before the answers set
  // for it with set_script or set_response; several calls queue answers
  // for the requests that follow, in order.
  void set_script_once(const std::string& path, const std::vector<CannedStep>& steps, CannedEnd end);

  // The answers to the requests for path in turn, each written as it is
  // and closed: the first request gets the first, and so on; the last one
  // answers every request after it. Replaces what was set for path.
  void set_responses(const std::string& path, const std::vector<std::string>& responses);

  // The request heads received so far, in order.
  std::vector<std::string> requests() const;

  // A complete 200 response with Content-Length and "Connection: close".
  static std::string ok_response(const std::string& body);

 private:
  struct Script {
    std::vector<CannedStep> steps;
    CannedEnd end = CannedEnd::close;
  };

  void serve();
  // Answers one request; returns how the connection is to end.
  CannedEnd answer(int connection);
  // Plays script on connection. False once the client has left or the
  // server is ending.
  bool play(int connection, const Script& script);
  // Writes bytes, waiting as long as the client takes them. False when the
  // connection failed or the server is ending.
  bool write_all(int connection, const std::string& bytes);
  // Waits ms (-1: for ever) unless the server ends or the client closes
  // first. False in those cases.
  bool pause(int connection, int ms);

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Script> responses_;
  std::map<std::string, std::deque<Script>> once_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_CANNED_HTTP_SERVER_H
