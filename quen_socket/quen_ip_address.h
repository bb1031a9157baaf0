// One IP address of either family, with a port: what a socket connects to.
//
// quen_ip_address holds an IPv4 or an IPv6 socket address in the form the
// system's socket calls take (socket_address(), socket_length()), so the
// code that connects never asks which family it has. Literals are read
// here: a dotted quad in the strict form of quen_dns_is_string_an_ip_
// address (its groups decimal), or an IPv6 address as RFC 4291 writes it
// (hexadecimal groups, "::" once, an IPv4 tail); a zone index ("%eth0") is
// not an address here.
//
// Thread safety: a plain value; the functions keep no state.

#ifndef QUEN_SOCKET_QUEN_IP_ADDRESS_H
#define QUEN_SOCKET_QUEN_IP_ADDRESS_H

#include <netinet/in.h>
#include <stddef.h>
#include <sys/socket.h>

struct quen_ip_address {
  // Every byte zero: family AF_UNSPEC, no address.
  quen_ip_address();
  // The IPv4 address and port of address (family set to AF_INET).
  quen_ip_address(const sockaddr_in& address);  // NOLINT: IPv4 callers pass theirs as it is

  // AF_INET, AF_INET6, or AF_UNSPEC when none is held.
  int family() const { return storage.any.sa_family; }
  // The port, host order.
  int port() const;
  void set_port(int port);

  const sockaddr* socket_address() const { return &storage.any; }
  socklen_t socket_length() const;
  // The address's own bytes (4 or 16, in network order) and their count.
  const unsigned char* bytes() const;
  int byte_count() const;

  // Same family and address bytes; the ports are not compared.
  bool same_address(const quen_ip_address& other) const;

  union {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
  } storage;
};

// Longest text quen_ip_address_text writes, its NUL included.
constexpr size_t kQuenIpAddressTextSize = INET6_ADDRSTRLEN;

// 1 when text is an address literal (see above), with *out set to it,
// port 0; else 0 and *out untouched. A null text is no literal.
int quen_ip_address_parse(const char* text, quen_ip_address* out);

// The address without its port, as "127.0.0.1" or "::1" (the system's
// shortest form), into text of size bytes (kQuenIpAddressTextSize
// suffice); "?" when nothing is held. Returns text.
const char* quen_ip_address_text(const quen_ip_address& address, char* text, size_t size);

#endif  // QUEN_SOCKET_QUEN_IP_ADDRESS_H
