#include "quen_socket/quen_http_endpoint.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The addresses of an endpoint as text, blank-separated.
std::string address_texts(const quen_http_endpoint& server) {
  std::string texts;
  for (const quen_ip_address& address : server.addresses) {
    char text[kQuenIpAddressTextSize];
    texts += (texts.empty() ? "" : " ") + std::string(quen_ip_address_text(address, text, sizeof text));
  }
  return texts;
}

// A lookup fills the addresses once; a host that cannot be looked up, or
// none, leaves the endpoint unusable.
TEST(QuenHttpEndpointTest, ResolveLooksTheHostUpOnce) {
  struct Case {
    const char* host;
    int resolved;
    const char* addresses;  // as text; for localhost, one of them
  } cases[] = {{"127.0.0.2", 1, "127.0.0.2"},
               {"::1", 1, "::1"},
               {"localhost", 1, "127.0.0.1"},
               {"", 0, ""},
               {nullptr, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "null");
    quen_http_endpoint server;
    ASSERT_EQ(1, server.resolve("127.0.0.3", 81, "/old"));
    EXPECT_EQ(c.resolved, server.resolve(c.host, 8080, "/downloads/tessel_v3"));
    EXPECT_EQ(c.resolved, server.resolved);
    if (!c.resolved) {
      EXPECT_EQ("", address_texts(server));
      continue;
    }
    EXPECT_STREQ(c.host, server.host.text);
    EXPECT_EQ(8080, server.port);
    EXPECT_EQ(0, server.use_tls);
    EXPECT_STREQ("/downloads/tessel_v3", server.root_path.text);
    EXPECT_NE(std::string::npos, (" " + address_texts(server) + " ").find(std::string(" ") + c.addresses + " "))
        << address_texts(server);
  }
}

// A made-up name service: every name has three addresses, IPv6 first.
std::string asked_of_name_service;
int three_addresses(const char* host, quen_ip_addresses* addresses) {
  asked_of_name_service += std::string(host) + ";";
  addresses->clear();
  for (const char* text : {"2001:db8::1", "192.0.2.1", "2001:db8::2"}) {
    quen_ip_address address;
    quen_ip_address_parse(text, &address);
    addresses->push_back(address);
  }
  return 1;
}
int no_address(const char* host, quen_ip_addresses* addresses) {
  asked_of_name_service += std::string(host) + ";";
  addresses->clear();
  return 1;
}

// The endpoint keeps the name service's answer in its order (the attempts
// order it, quen_connect_plan.h); an answer without addresses is a failed
// lookup.
TEST(QuenHttpEndpointTest, KeepsEveryAddressOfTheNameServiceInItsOrder) {
  asked_of_name_service.clear();
  quen_http_endpoint server;
  ASSERT_EQ(1, server.resolve("updates.example", 443, "/downloads/tessel_v3", three_addresses));
  EXPECT_EQ("2001:db8::1 192.0.2.1 2001:db8::2", address_texts(server));
  EXPECT_EQ(0, server.resolve("empty.example", 443, "/downloads/tessel_v3", no_address));
  EXPECT_EQ(0, server.resolved);
  EXPECT_EQ("", address_texts(server));
  EXPECT_EQ("updates.example;empty.example;", asked_of_name_service);
}

TEST(QuenHttpEndpointTest, PathsLieBelowTheRootPath) {
  struct Case {
    const char* root;
    const char* name;
    const char* path;
  } cases[] = {
      {"/downloads/tessel_v3", "manifest_macos_executables.txt.gz",
       "/downloads/tessel_v3/manifest_macos_executables.txt.gz"},
      {"/downloads/tessel_v3", "/rooted", "/downloads/tessel_v3/rooted"},
      {"", "/m/x.gz", "/m/x.gz"},
      {"", "game", "/game"},
  };
  for (const Case& c : cases) {
    quen_http_endpoint server;
    ASSERT_EQ(1, server.resolve("127.0.0.1", 80, c.root));
    Buffer path;
    server.append_path(c.name, &path);
    EXPECT_STREQ(c.path, path.text) << c.root << " " << c.name;
  }
}

}  // namespace
