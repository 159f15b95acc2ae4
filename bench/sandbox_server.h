// The server the benchmark runs against, as `scripts/sandbox env` names it.
#pragma once

#include <optional>
#include <string>

namespace qlx::bench {

struct SandboxServer {
  std::string host, user, password, database;
  unsigned port = 0;

  // From QLX_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE; empty when no host is named.
  static std::optional<SandboxServer> fromEnvironment();
};

}  // namespace qlx::bench
