/*
 * Turns a host text into addresses. A literal is parsed by quen_ip_address_parse without any
 * lookup; other text goes through getaddrinfo in system_lookup, which copies the IPv4 and IPv6
 * socket addresses in the resolver's order, drops repeats and clears ports.
 * quen_dns_blocking_lookup keeps only the first result and needs it to be IPv4;
 * quen_dns_blocking_lookup_all keeps them all.
 */
#include "quen_socket/quen_dns_utils.h"

#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "quen_socket/quen_network_socket.h"

namespace {

// Adds the addresses of family (AF_UNSPEC: both) the system resolver gives
// for host to *addresses, each once, up to the most kept. 1 when the
// lookup gave at least one, else 0.
int system_lookup(const char* host, int family, quen_ip_addresses* addresses) {
  quen_network_socket::check_socket_stack_startup();
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = family;
  // SOCK_STREAM stops getaddrinfo from answering each address once per socket type; the
  // same_address check below removes any repeats that remain.
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* results = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &results) != 0) return 0;
  for (const struct addrinfo* r = results; r != nullptr; r = r->ai_next) {
    // The cap counts the addresses already in the list, so it limits the total rather than what
    // this lookup adds.
    if (static_cast<int>(addresses->size()) == kQuenDnsMostAddresses) break;
    quen_ip_address found;
    // Each record's length is compared with the size to be copied, and a shorter record is
    // skipped.
    if (r->ai_family == AF_INET && r->ai_addrlen >= sizeof found.storage.v4) {
      memcpy(&found.storage.v4, r->ai_addr, sizeof found.storage.v4);
    } else if (r->ai_family == AF_INET6 && r->ai_addrlen >= sizeof found.storage.v6) {
      memcpy(&found.storage.v6, r->ai_addr, sizeof found.storage.v6);
    } else {
      continue;
    }
    // Ports are cleared here; callers set their own later, as quen_connect_race does.
    found.set_port(0);
    bool known = false;
    for (const quen_ip_address& kept : *addresses) known = known || kept.same_address(found);
    if (!known) addresses->push_back(found);
  }
  freeaddrinfo(results);
  return addresses->empty() ? 0 : 1;
}

}  // namespace

int quen_dns_is_string_an_ip_address(const char* host) {
  quen_ip_address parsed;
  // An IPv6 literal parses, but it gives 0 here.
  return quen_ip_address_parse(host, &parsed) && parsed.family() == AF_INET ? 1 : 0;
}

int quen_dns_blocking_lookup(const char* host, struct sockaddr_in* address) {
  quen_ip_addresses found;
  quen_ip_address literal;
  if (quen_ip_address_parse(host, &literal)) {
    found.push_back(literal);
  } else if (host == nullptr || !system_lookup(host, AF_INET, &found)) {
    return 0;
  }
  // An IPv6 literal reaches this check and gives 0, with address untouched.
  if (found[0].family() != AF_INET) return 0;
  address->sin_addr = found[0].storage.v4.sin_addr;
  address->sin_family = AF_INET;
  return 1;
}

int quen_dns_blocking_lookup_all(const char* host, quen_ip_addresses* addresses) {
  addresses->clear();
  quen_ip_address literal;
  if (quen_ip_address_parse(host, &literal)) {
    addresses->push_back(literal);
    return 1;
  }
  // addresses was cleared on entry, so a failed lookup leaves it empty.
  return host != nullptr && system_lookup(host, AF_UNSPEC, addresses) ? 1 : 0;
}
