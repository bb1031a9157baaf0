// The request side of the small HTTP peers written for the tests (the
// canned server, the cutting relay): reading a request head and taking its
// path.

#ifndef TESTS_SUPPORT_REQUEST_HEAD_H
#define TESTS_SUPPORT_REQUEST_HEAD_H

#include <string>

namespace quen_test {

// Reads from connection up to the end of a request head (its empty line),
// waiting at most 10 s for each piece, and no longer once wake_fd (-1:
// none) is readable. Returns what arrived: a whole head, or less.
std::string read_request_head(int connection, int wake_fd);

// The path of the request line at the start of head ("GET <path> ..."), or
// "" when there is none.
std::string request_path(const std::string& head);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_REQUEST_HEAD_H
