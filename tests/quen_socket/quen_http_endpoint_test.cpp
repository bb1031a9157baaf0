#include "quen_socket/quen_http_endpoint.h"

#include <arpa/inet.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// A lookup fills the address once; a host that cannot be looked up, or
// none, leaves the endpoint unusable.
TEST(QuenHttpEndpointTest, ResolveLooksTheHostUpOnce) {
  struct Case {
    const char* host;
    int resolved;
    const char* address;
  } cases[] = {{"127.0.0.2", 1, "127.0.0.2"}, {"localhost", 1, "127.0.0.1"}, {"", 0, nullptr}, {nullptr, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "null");
    quen_http_endpoint server;
    ASSERT_EQ(1, server.resolve("127.0.0.3", 81, "/old"));
    EXPECT_EQ(c.resolved, server.resolve(c.host, 8080, "/downloads/tessel_v3"));
    EXPECT_EQ(c.resolved, server.resolved);
    if (!c.resolved) continue;
    EXPECT_STREQ(c.host, server.host.text);
    EXPECT_EQ(8080, server.port);
    EXPECT_EQ(0, server.use_tls);
    EXPECT_STREQ("/downloads/tessel_v3", server.root_path.text);
    EXPECT_EQ(AF_INET, server.address.sin_family);
    EXPECT_EQ(inet_addr(c.address), server.address.sin_addr.s_addr);
  }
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
