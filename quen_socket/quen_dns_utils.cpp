#include "quen_socket/quen_dns_utils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "quen_core/quen_string.h"
#include "quen_socket/quen_network_socket.h"

namespace {

// The value of the address group that starts at text, when is_int accepts
// it and it lies in 0..255; else -1.
int group_value(const char* text) {
  int value = 0;
  if (!is_int(text, &value) || value < 0 || value > 255) return -1;
  return value;
}

// Runs the dotted-quad test; on success stores the address in network byte
// order. The groups are read as decimal, exactly as the test reads them.
bool parse_dotted_quad(const char* host, in_addr_t* address) {
  if (host == nullptr) return false;
  int value = group_value(host);
  if (value < 0) return false;
  uint32_t bits = static_cast<uint32_t>(value);
  int dots = 0;
  int digits = 0;
  for (const char* p = host; *p != '\0'; ++p) {
    if (*p == '.') {
      value = group_value(p + 1);
      if (value < 0) return false;
      ++dots;
      bits = (bits << 8) | static_cast<uint32_t>(value);
    } else if (*p >= '0' && *p <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (dots != 3 || digits < 4 || digits > 12) return false;
  *address = htonl(bits);
  return true;
}

}  // namespace

int quen_dns_is_string_an_ip_address(const char* host) {
  in_addr_t unused;
  return parse_dotted_quad(host, &unused) ? 1 : 0;
}

int quen_dns_blocking_lookup(const char* host, struct sockaddr_in* address) {
  in_addr_t direct;
  if (parse_dotted_quad(host, &direct)) {
    address->sin_addr.s_addr = direct;
    address->sin_family = AF_INET;
    return 1;
  }
  if (host == nullptr) return 0;
  quen_network_socket::check_socket_stack_startup();
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  struct addrinfo* results = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &results) != 0) return 0;
  const struct sockaddr_in* found = reinterpret_cast<const struct sockaddr_in*>(results->ai_addr);
  address->sin_addr = found->sin_addr;
  address->sin_family = AF_INET;
  freeaddrinfo(results);
  return 1;
}
