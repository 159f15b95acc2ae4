// The sandbox server's coordinates, from the environment scripts/sandbox env prints.
#pragma once

#include <optional>
#include <string>

namespace qlx::test {

struct SandboxServer {
  std::string host;
  unsigned port = 0;
  std::string socket;
  std::string user;
  std::string password;
  std::string database;
};

// The server named by QLX_TEST_*; nothing when they are not set.
std::optional<SandboxServer> sandboxServer();

// In a test body: the server, or skip the test (fail it under CI).
#define QLX_REQUIRE_SANDBOX(server)                                                     \
  auto server##Found = ::qlx::test::sandboxServer();                                     \
  if (!server##Found) {                                                                  \
    if (std::getenv("CI") != nullptr) {                                                  \
      FAIL() << "CI needs the sandbox server (QLX_TEST_* unset)";                        \
    } else {                                                                             \
      GTEST_SKIP() << "no sandbox server: run scripts/sandbox start and export its env"; \
    }                                                                                    \
  }                                                                                      \
  const ::qlx::test::SandboxServer& server = *server##Found

}  // namespace qlx::test
