// Address literals of both families read and written back, and the socket
// address each gives.

#include "quen_socket/quen_ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuenIpAddress, ReadsLiteralsOfBothFamilies) {
  struct Case {
    const char* text;
    int family;          // AF_UNSPEC: not a literal
    const char* written;  // the address as quen_ip_address_text writes it
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, "127.0.0.1"},
      {"010.0.0.1", AF_INET, "10.0.0.1"},  // decimal groups, never octal
      {"::1", AF_INET6, "::1"},
      {"::", AF_INET6, "::"},
      {"2001:DB8:0:0:0:0:0:1", AF_INET6, "2001:db8::1"},
      {"fe80::1:2:3:4", AF_INET6, "fe80::1:2:3:4"},
      {"::ffff:192.0.2.7", AF_INET6, "::ffff:192.0.2.7"},
      {"1.2.3", AF_UNSPEC, nullptr},
      {"1.2", AF_UNSPEC, nullptr},         // what inet_aton would take
      {"fe80::1%eth0", AF_UNSPEC, nullptr},  // a zone is no part of an address
      {"[::1]", AF_UNSPEC, nullptr},
      {"1::2::3", AF_UNSPEC, nullptr},
      {"12345::", AF_UNSPEC, nullptr},
      {"::ffff:1.2.3.04", AF_UNSPEC, nullptr},
      {" ::1", AF_UNSPEC, nullptr},
      {"localhost", AF_UNSPEC, nullptr},
      {"", AF_UNSPEC, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    quen_ip_address address;
    address.set_port(99);  // nothing held: no port either
    EXPECT_EQ(c.family != AF_UNSPEC ? 1 : 0, quen_ip_address_parse(c.text, &address));
    EXPECT_EQ(c.family, address.family());
    if (c.family == AF_UNSPEC) {
      EXPECT_EQ(0, address.port());
      continue;
    }
    char text[kQuenIpAddressTextSize];
    EXPECT_STREQ(c.written, quen_ip_address_text(address, text, sizeof text));
    EXPECT_EQ(0, address.port());
  }
  quen_ip_address untouched;
  EXPECT_EQ(0, quen_ip_address_parse(nullptr, &untouched));
}

// The socket address carries the port in network order, in the field of
// its family, and has its family's length; the bytes are the address's.
TEST(QuenIpAddress, GivesTheSocketAddressOfItsFamily) {
  quen_ip_address v6;
  ASSERT_EQ(1, quen_ip_address_parse("2001:db8::7", &v6));
  v6.set_port(8443);
  EXPECT_EQ(8443, v6.port());
  EXPECT_EQ(sizeof(sockaddr_in6), v6.socket_length());
  EXPECT_EQ(htons(8443), reinterpret_cast<const sockaddr_in6*>(v6.socket_address())->sin6_port);
  ASSERT_EQ(16, v6.byte_count());
  EXPECT_EQ(0x20, v6.bytes()[0]);
  EXPECT_EQ(0x07, v6.bytes()[15]);

  sockaddr_in plain{};
  plain.sin_addr.s_addr = htonl(0xC0000207);  // 192.0.2.7
  plain.sin_port = htons(80);
  const quen_ip_address v4(plain);
  EXPECT_EQ(AF_INET, v4.family());
  EXPECT_EQ(80, v4.port());
  EXPECT_EQ(sizeof(sockaddr_in), v4.socket_length());
  char text[kQuenIpAddressTextSize];
  EXPECT_STREQ("192.0.2.7", quen_ip_address_text(v4, text, sizeof text));

  quen_ip_address same;
  ASSERT_EQ(1, quen_ip_address_parse("192.0.2.7", &same));
  EXPECT_TRUE(same.same_address(v4));  // the ports differ
  EXPECT_FALSE(same.same_address(v6));
  EXPECT_STREQ("?", quen_ip_address_text(quen_ip_address(), text, sizeof text));
}

}  // namespace
