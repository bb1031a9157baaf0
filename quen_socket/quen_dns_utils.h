// Name lookup for the socket library.
//
// A host text is either an address literal (quen_ip_address.h), converted
// without asking anybody, or a name handed to the system resolver, which
// answers with the name's IPv6 and IPv4 addresses in the order it prefers
// (on glibc, sorted by the rules of RFC 6724 and /etc/gai.conf).
//
// Thread safety: the functions keep no state and may be called from any
// thread. A lookup blocks its thread for as long as the resolver takes, so
// never call it from the GUI thread.

#ifndef QUEN_SOCKET_QUEN_DNS_UTILS_H
#define QUEN_SOCKET_QUEN_DNS_UTILS_H

#include <netinet/in.h>

#include <vector>

#include "quen_socket/quen_ip_address.h"

// The addresses of one host, in the order they are to be tried.
typedef std::vector<quen_ip_address> quen_ip_addresses;

// The most addresses a lookup keeps of one name.
constexpr int kQuenDnsMostAddresses = 32;

// 1 when text is a dotted-quad IPv4 address in the strict form: four
// decimal groups of value 0..255 separated by three dots, nothing else, with
// 4 to 12 digits in all; else 0 (also for null).
int quen_dns_is_string_an_ip_address(const char* host);

// Resolves host into address->sin_addr and sets sin_family to AF_INET;
// every other field (the port too) is left as the caller set it. A
// dotted-quad text is converted directly, its groups read as decimal;
// anything else goes to the system resolver, of whose answer the first
// IPv4 address counts. Returns 1, or 0 when the lookup fails or gives no
// IPv4 address (address is then untouched).
int quen_dns_blocking_lookup(const char* host, struct sockaddr_in* address);

// Resolves host into *addresses, ports 0: the one address of a literal, or
// the addresses of both families the system resolver gives for the name,
// in its order, each once, at most kQuenDnsMostAddresses. Returns 1, or 0
// with addresses empty when host is null or the lookup fails or gives none.
int quen_dns_blocking_lookup_all(const char* host, quen_ip_addresses* addresses);

// A lookup of that form, for the owners that take one (quen_http_endpoint):
// quen_dns_blocking_lookup_all, or a made-up name service of a test.
typedef int (*quen_dns_resolver)(const char* host, quen_ip_addresses* addresses);

#endif  // QUEN_SOCKET_QUEN_DNS_UTILS_H
