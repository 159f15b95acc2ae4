// The client library the driver binds at start-up reaches the sandbox server,
// over TCP and over the socket.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>

#include "sandbox_server.h"
#include "sqlengine/dependency_library.h"

namespace qlx {
namespace {

// Entry points typed after the client library's own declarations, filled from the library the
// driver bound, so that the test calls that same library.
struct ClientApi {
  decltype(&mysql_init) init;
  decltype(&mysql_real_connect) connect;
  decltype(&mysql_query) query;
  decltype(&mysql_store_result) storeResult;
  decltype(&mysql_fetch_row) fetchRow;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
};

// Looks each entry point up by name; the test checks only connect against null before calling
// them.
ClientApi bindApi(const platform::DynamicLibrary& library) {
  auto get = [&](const char* name) { return library.symbol(name); };
  return {reinterpret_cast<decltype(&mysql_init)>(get("mysql_init")),
          reinterpret_cast<decltype(&mysql_real_connect)>(get("mysql_real_connect")),
          reinterpret_cast<decltype(&mysql_query)>(get("mysql_query")),
          reinterpret_cast<decltype(&mysql_store_result)>(get("mysql_store_result")),
          reinterpret_cast<decltype(&mysql_fetch_row)>(get("mysql_fetch_row")),
          reinterpret_cast<decltype(&mysql_free_result)>(get("mysql_free_result")),
          reinterpret_cast<decltype(&mysql_error)>(get("mysql_error")),
          reinterpret_cast<decltype(&mysql_close)>(get("mysql_close"))};
}

// Returns the first column of the first row, the error text prefixed "query failed: " when the
// query fails, or "" when no row or a NULL comes back, so a connection without a default database
// does not match.
std::string selectedDatabase(const ClientApi& api, MYSQL* connection) {
  if (api.query(connection, "SELECT DATABASE()") != 0) return "query failed: " + std::string(api.error(connection));
  MYSQL_RES* result = api.storeResult(connection);
  MYSQL_ROW row = api.fetchRow(result);
  std::string value = row != nullptr && row[0] != nullptr ? row[0] : "";
  api.freeResult(result);
  return value;
}

TEST(SandboxClient, TheBoundClientLibraryConnectsOverTcpAndSocket) {
  QLX_REQUIRE_SANDBOX(server);
  // Unset so that bindClientLibrary runs without it; fileTried names the file it attempted when
  // binding fails.
  unsetenv("QLX_CLIENT_LIBRARY");
  auto bound = sqlengine::bindClientLibrary();
  ASSERT_TRUE(bound.ok) << bound.fileTried;
  ClientApi api = bindApi(*sqlengine::clientLibrary());
  ASSERT_NE(api.connect, nullptr);

  // First pass over TCP with host and port; second over the socket, where a null host and port 0
  // leave the socket path to pick the endpoint.
  for (bool overSocket : {false, true}) {
    MYSQL* connection = api.init(nullptr);
    ASSERT_NE(connection, nullptr);
    MYSQL* connected = api.connect(connection, overSocket ? nullptr : server.host.c_str(), server.user.c_str(),
                                   server.password.c_str(), server.database.c_str(), overSocket ? 0 : server.port,
                                   overSocket ? server.socket.c_str() : nullptr, 0);
    // EXPECT rather than ASSERT, so the socket pass still runs after a TCP failure and the handle
    // is closed either way.
    EXPECT_NE(connected, nullptr) << (overSocket ? "socket: " : "tcp: ") << api.error(connection);
    if (connected != nullptr) {
      EXPECT_EQ(selectedDatabase(api, connection), server.database);
    }
    api.close(connection);
  }
}

}  // namespace
}  // namespace qlx
