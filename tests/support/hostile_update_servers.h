// Hostile update servers for whole-program tests: one table of ways a
// server can try to hold the launcher's update run for ever or fill its
// memory, each as a script for the canned server's answer to the manifest
// request, with the limit that must end it and the time that takes with
// the launcher's default limits.
//
// Add a row to hostile_update_servers() for a new fault; the tests that
// drive the table pick it up. No state; any thread.

#ifndef TESTS_SUPPORT_HOSTILE_UPDATE_SERVERS_H
#define TESTS_SUPPORT_HOSTILE_UPDATE_SERVERS_H

#include <string>
#include <vector>

#include "tests/support/canned_http_server.h"

namespace quen_test {

struct HostileUpdateServer {
  std::string name;               // a test name: letters, digits, '_'
  std::vector<CannedStep> steps;  // the answer to the manifest request
  CannedEnd end;
  int limit_seconds;              // when the default limit ends the fetch
};

// The rows: silent server, stall after the header, drip, endless body,
// endless line, endless header lines, cookie flood, entry flood.
std::vector<HostileUpdateServer> hostile_update_servers();

}  // namespace quen_test

#endif  // TESTS_SUPPORT_HOSTILE_UPDATE_SERVERS_H
