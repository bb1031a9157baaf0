/*
 * Reads address literals into quen_ip_address and gives back the forms socket calls take. Parsing
 * tries the strict dotted quad first and falls back to inet_pton for IPv6. Every accessor branches
 * on family(), which is read from the sockaddr header shared by both members of the union, so one
 * object serves both families.
 */
#include "quen_socket/quen_ip_address.h"

#include <arpa/inet.h>
#include <stdint.h>
#include <string.h>

#include "quen_core/quen_string.h"

namespace {

// The value of the address group that starts at text, when is_int accepts
// it and it lies in 0..255; else -1.
int group_value(const char* text) {
  int value = 0;
  if (!is_int(text, &value) || value < 0 || value > 255) return -1;
  return value;
}

// The strict dotted quad: four decimal groups of 0..255, three dots, 4 to
// 12 digits in all, nothing else. On success the address in network byte
// order. The groups are read as decimal, never as octal.
bool parse_dotted_quad(const char* host, in_addr_t* address) {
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
  // *address is written only after every check has passed, so it stays untouched on failure.
  if (dots != 3 || digits < 4 || digits > 12) return false;
  *address = htonl(bits);
  return true;
}

}  // namespace

// Zeroing the whole union gives family AF_UNSPEC, for which port() and byte_count() are 0. Two
// empty addresses therefore compare equal in same_address.
quen_ip_address::quen_ip_address() { memset(&storage, 0, sizeof storage); }

quen_ip_address::quen_ip_address(const sockaddr_in& address) {
  memset(&storage, 0, sizeof storage);
  storage.v4 = address;
  storage.v4.sin_family = AF_INET;
}

int quen_ip_address::port() const {
  if (family() == AF_INET6) return ntohs(storage.v6.sin6_port);
  return family() == AF_INET ? ntohs(storage.v4.sin_port) : 0;
}

void quen_ip_address::set_port(int port) {
  const uint16_t network = htons(static_cast<uint16_t>(port));
  if (family() == AF_INET6) storage.v6.sin6_port = network;
  if (family() == AF_INET) storage.v4.sin_port = network;
}

socklen_t quen_ip_address::socket_length() const {
  return family() == AF_INET6 ? sizeof storage.v6 : sizeof storage.v4;
}

const unsigned char* quen_ip_address::bytes() const {
  if (family() == AF_INET6) return storage.v6.sin6_addr.s6_addr;
  return reinterpret_cast<const unsigned char*>(&storage.v4.sin_addr.s_addr);
}

int quen_ip_address::byte_count() const {
  if (family() == AF_INET6) return 16;
  return family() == AF_INET ? 4 : 0;
}

bool quen_ip_address::same_address(const quen_ip_address& other) const {
  return family() == other.family() && memcmp(bytes(), other.bytes(), byte_count()) == 0;
}

int quen_ip_address_parse(const char* text, quen_ip_address* out) {
  if (text == nullptr) return 0;
  in_addr_t v4;
  if (parse_dotted_quad(text, &v4)) {
    *out = quen_ip_address();
    // Resetting *out first clears any port and any bytes of the other family left from earlier
    // use.
    out->storage.v4.sin_family = AF_INET;
    out->storage.v4.sin_addr.s_addr = v4;
    return 1;
  }
  in6_addr v6;
  // inet_pton takes no zone suffix, so "fe80::1%eth0" gives 0 here.
  if (inet_pton(AF_INET6, text, &v6) != 1) return 0;
  *out = quen_ip_address();
  out->storage.v6.sin6_family = AF_INET6;
  out->storage.v6.sin6_addr = v6;
  return 1;
}

const char* quen_ip_address_text(const quen_ip_address& address, char* text, size_t size) {
  const int family = address.family();
  if ((family != AF_INET && family != AF_INET6) ||
      inet_ntop(family, address.bytes(), text, static_cast<socklen_t>(size)) == nullptr) {
    safe_strcpy(text, "?", static_cast<int>(size));
  }
  return text;
}
