// The inverse-key functions on a server that keeps a binary log, which
// refuses functions that do not declare how they touch data (1418).
#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "private_sandbox.h"
#include "sqlengine/inverse_keys.h"

namespace qlx::test {
namespace {

class BinaryLogServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = kServer.run("start"); }
  static void TearDownTestSuite() { kServer.run("stop"); }

  void SetUp() override {
    if (!started_) {
      if (std::getenv("CI") != nullptr) FAIL() << "the private sandbox server did not start";
      GTEST_SKIP() << "no MariaDB server to start (run scripts/setup)";
    }
  }

  static inline const PrivateSandbox kServer{"binlog", 3438, true};
  static inline bool started_ = false;
};

// A login that may create functions at all while the log is on (SUPER); a
// function that does not declare itself DETERMINISTIC and NO SQL is refused
// even then.
TEST_F(BinaryLogServer, TheFunctionsAreCreatedWhileTheServerLogsThem) {
  SandboxServer root = kServer.server();
  root.user = "root";
  root.password = "";
  auto connection = connectTo(root, true);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(connection->executeStatement(
      "CREATE FUNCTION qlx_test.undeclared(n INT) RETURNS INT RETURN -n", sqlengine::kCursorPlain, 1, false, nullptr,
      nullptr, -1, -1, false));
  EXPECT_EQ(connection->lastError().nativeCode, 1418) << connection->lastError().text;
  ASSERT_EQ(rowsOf(*connection, "SELECT @@log_bin"), (std::vector<std::vector<std::optional<std::string>>>{{"1"}}));
  for (const char* name : {"FINVERSE_KEY_ASCII", "FINVERSE_KEY_DATE", "FINVERSE_KEY_NUM"}) {
    runOrFail(*connection, std::string("DROP FUNCTION IF EXISTS qlx_test.") + name);
  }
  ASSERT_TRUE(sqlengine::ensureServerFunctions(*connection, "qlx_test")) << connection->lastError().text;
  EXPECT_EQ(rowsOf(*connection, "SELECT qlx_test.FINVERSE_KEY_NUM(2.5), HEX(qlx_test.FINVERSE_KEY_ASCII('ab', 2, 3)), "
                                "qlx_test.FINVERSE_KEY_DATE('2000-01-01 00:00:05')"),
            (std::vector<std::vector<std::optional<std::string>>>{
                {"-2.5", "BEBDDF", "-730500.00005"}}));
}

}  // namespace
}  // namespace qlx::test
