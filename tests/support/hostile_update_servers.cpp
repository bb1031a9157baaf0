/*
 * Builds the rows of the hostile update server table from canned HTTP answers. Each answer is
 * either a fixed head followed by a step that repeats without end, or a single answer carrying a
 * large finite body. endless_manifest and flood_text make the gzip bodies with gzip_text.h, and
 * hostile_update_servers pairs each script with its end and limit.
 */
#include "tests/support/hostile_update_servers.h"

#include <stdio.h>

#include "tests/support/gzip_text.h"

namespace quen_test {

namespace {

// There is no Content-Length, so the body ends only when the connection closes.
const char kOpenHead[] = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

// A header, then text compressed without end.
std::vector<CannedStep> endless_manifest(const std::string& text) {
  std::vector<std::string> parts = endless_gzip(text);
  // The first step carries the head and the stream's start; the second repeats the fully flushed
  // part for ever, so the body inflates to text again and again.
  return {{kOpenHead + parts[0]}, {parts[1], 0, CannedStep::kForever}};
}

// count entries with distinct names: one more than the fetch takes.
std::string flood_text(int count) {
  std::string text;
  char line[64];
  for (int i = count; i > 0; --i) {
    // Counting down gives distinct zero-padded names: for 100001 the first line names
    // flood_0100001 and the last flood_0000001.
    snprintf(line, sizeof line, "0123456789 1 flood_%07d\n", i);
    text += line;
  }
  return text;
}

}  // namespace

std::vector<HostileUpdateServer> hostile_update_servers() {
  // The fixed 10-byte gzip header alone: a body that begins as valid gzip and then stops, far
  // short of the 1000 bytes its head announces.
  const std::string gzip_start = compress_text("0123456789 1 flood_0000001\n").substr(0, 10);
  const std::string flood = compress_text(flood_text(100001));
  return {
      {"silent_server", {}, CannedEnd::hold, 30},
      {"stall_after_header", {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + gzip_start}}, CannedEnd::hold, 30},
      {"drip", {{"HTTP/1.1 200 OK\r\nX-Drip: "}, {"d", 2000, CannedStep::kForever}}, CannedEnd::close, 60},
      {"endless_body", endless_manifest("# " + std::string(4000, 'c') + "\n"), CannedEnd::close, 5},
      {"endless_line", endless_manifest(std::string(4000, 'l')), CannedEnd::close, 5},
      {"endless_header_lines", {{"HTTP/1.1 200 OK\r\n"}, {"X-Filler: endless\r\n", 0, CannedStep::kForever}},
       CannedEnd::close, 1},
      {"cookie_flood", {{"HTTP/1.1 200 OK\r\n"}, {"Cookie: session=flood\r\n", 0, CannedStep::kForever}},
       CannedEnd::close, 1},
      {"entry_flood",
       {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(flood.size()) + "\r\nConnection: close\r\n\r\n" + flood}},
       CannedEnd::close, 5},
  };
}

}  // namespace quen_test
