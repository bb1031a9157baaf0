// IPv4 name lookup for the socket library.
//
// A host text is either a dotted-quad address, converted without asking
// anybody, or a name handed to the system resolver (IPv4 results only).
//
// Thread safety: both functions keep no state and may be called from any
// thread. A lookup blocks its thread for as long as the resolver takes, so
// never call it from the GUI thread.

#ifndef QUEN_SOCKET_QUEN_DNS_UTILS_H
#define QUEN_SOCKET_QUEN_DNS_UTILS_H

#include <netinet/in.h>

// 1 when text is a dotted-quad IPv4 address in the strict form: four
// decimal groups of value 0..255 separated by three dots, nothing else, with
// 4 to 12 digits in all; else 0 (also for null).
int quen_dns_is_string_an_ip_address(const char* host);

// Resolves host into address->sin_addr and sets sin_family to AF_INET;
// every other field (the port too) is left as the caller set it. A
// dotted-quad text is converted directly, its groups read as decimal;
// anything else goes to the system resolver. Returns 1, or 0 when the
// lookup fails (address is then untouched).
int quen_dns_blocking_lookup(const char* host, struct sockaddr_in* address);

#endif  // QUEN_SOCKET_QUEN_DNS_UTILS_H
