// A connected ServerConnection to the sandbox, and helpers to run SQL on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox_server.h"
#include "sqlengine/mysql_connection.h"

namespace qlx::test {

std::unique_ptr<sqlengine::MySQLConnection> connectTo(const SandboxServer& server, bool overSocket = false);

// Runs a statement as plain text; fails the test when it fails.
void runOrFail(sqlengine::ServerConnection& connection, const std::string& sql);

// All rows of a query (run as plain text); NULL columns as nothing.
std::vector<std::vector<std::optional<std::string>>> rowsOf(sqlengine::ServerConnection& connection,
                                                            const std::string& sql);

}  // namespace qlx::test
