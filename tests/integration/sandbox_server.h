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

// In a test or SetUp body: copies the server into `target`, or skips the
// test (fails it under CI, where a missing server is an error).
#define QLX_SANDBOX_OR_SKIP(target)                                                       \
  if (auto qlxFound = ::qlx::test::sandboxServer()) {                                     \
    target = *qlxFound;                                                                   \
  } else if (std::getenv("CI") != nullptr) {                                              \
    FAIL() << "CI needs the sandbox server (QLX_TEST_* unset)";                           \
  } else {                                                                                \
    GTEST_SKIP() << "no sandbox server: run scripts/sandbox start and export its env";    \
  }

// In a test body: declares `server`, or skips the test as above.
#define QLX_REQUIRE_SANDBOX(server)  \
  ::qlx::test::SandboxServer server; \
  QLX_SANDBOX_OR_SKIP(server)

}  // namespace qlx::test
