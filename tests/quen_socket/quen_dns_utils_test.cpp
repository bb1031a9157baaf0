#include "quen_socket/quen_dns_utils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

namespace {

TEST(QuenDnsUtilsTest, DottedQuadTest) {
  struct Case {
    const char* text;
    int address;
  };
  const Case cases[] = {
      {"1.2.3.4", 1},
      {"255.255.255.255", 1},
      {"0.0.0.0", 1},
      {"127.0.0.1", 1},
      {"010.0.0.1", 1},
      {"1.2.3", 0},            // two dots
      {"1.2.3.4.5", 0},        // four dots
      {"256.1.1.1", 0},        // first group too big
      {"1.2.3.256", 0},        // last group too big
      {"1.2.3.4.", 0},         // a dot without a group
      {"1..2.3", 0},
      {"a.b.c.d", 0},
      {" 1.2.3.4", 0},         // leading blank
      {"1.2.3.4 ", 0},         // trailing blank
      {"001.002.003.004", 1},  // 12 digits, the most allowed
      {"0001.002.003.004", 0},  // 13 digits
      {"1.2.-3.4", 0},
      {"+1.2.3.4", 0},
      {"1.2.+3.4", 0},
      {"1.2.3.4x", 0},
      {"1.2.3.99999999999", 0},
      {"", 0},
      {"localhost", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.address, quen_dns_is_string_an_ip_address(c.text)) << "'" << c.text << "'";
  }
  EXPECT_EQ(0, quen_dns_is_string_an_ip_address(nullptr));
}

// A sockaddr_in with every byte set, so that changes show.
sockaddr_in marked_address() {
  sockaddr_in address;
  memset(&address, 0x5a, sizeof(address));
  return address;
}

TEST(QuenDnsUtilsTest, LookupFillsOnlyAddressAndFamily) {
  struct Case {
    const char* host;
    const char* expected;
  };
  const Case cases[] = {
      {"1.2.3.4", "1.2.3.4"},
      {"255.255.255.255", "255.255.255.255"},
      // Groups are decimal, as the test reads them, not octal.
      {"010.0.0.1", "10.0.0.1"},
      {"1.2.3.09", "1.2.3.9"},
      // Not an address: answered by the resolver from the hosts file.
      {"localhost", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    sockaddr_in address = marked_address();
    uint16_t port = address.sin_port;
    ASSERT_EQ(1, quen_dns_blocking_lookup(c.host, &address)) << c.host;
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ(c.expected, inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text))) << c.host;
    EXPECT_EQ(AF_INET, address.sin_family);
    EXPECT_EQ(port, address.sin_port);
  }
}

TEST(QuenDnsUtilsTest, FailedLookupLeavesTheAddressAlone) {
  for (const char* host : {"", static_cast<const char*>(nullptr)}) {
    sockaddr_in address = marked_address();
    sockaddr_in before = address;
    EXPECT_EQ(0, quen_dns_blocking_lookup(host, &address));
    EXPECT_EQ(0, memcmp(&before, &address, sizeof(address)));
  }
}

}  // namespace
