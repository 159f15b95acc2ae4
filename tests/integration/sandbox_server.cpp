/*
 * Reads the sandbox server's coordinates from six QLX_TEST_* environment variables and yields
 * nothing unless every one of them is set and non-empty.
 */
#include "sandbox_server.h"

#include <cstdlib>

namespace qlx::test {

std::optional<SandboxServer> sandboxServer() {
  auto get = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  auto host = get("QLX_TEST_HOST"), port = get("QLX_TEST_PORT"), socket = get("QLX_TEST_SOCKET"),
       user = get("QLX_TEST_USER"), password = get("QLX_TEST_PASSWORD"), database = get("QLX_TEST_DATABASE");
  if (!host || !port || !socket || !user || !password || !database) return std::nullopt;
  // std::stoul throws on a port that does not start with a number, and the cast narrows a value
  // beyond unsigned's range.
  return SandboxServer{*host, static_cast<unsigned>(std::stoul(*port)), *socket, *user, *password, *database};
}

}  // namespace qlx::test
