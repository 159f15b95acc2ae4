// The connection's side of the application's own statements: prepared
// statements, texts of several statements, and their results read whole.
#include "diag/trace.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/message_table.h"
#include "sqlengine/mysql_connection.h"
#include "sqlengine/result_columns.h"

namespace qlx::sqlengine {

std::optional<bool> MySQLConnection::sessionInTransaction() {
  if (!mgr_.connected || mgr_.api->mariadb_get_infov == nullptr) return std::nullopt;
  unsigned int status = 0;
  if (mgr_.api->mariadb_get_infov(mgr_.clientHandle, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) {
    return std::nullopt;
  }
  return (status & SERVER_STATUS_IN_TRANS) != 0;
}

void MySQLConnection::transactionEndedByApplication(const std::string& reason) {
  if (transactionDepth_ == 0 || transactionLost_) return;
  markTransactionLost(ConnectionError{kCategorySession, reason, 0, 25000}, false);
  // Unlike a lost session's, this loss may have committed part of the work:
  // an abort cannot take it back, so it reports the loss too.
  lostByApplication_ = true;
}

bool MySQLConnection::backslashEscapes() {
  // The client library escapes for the session's mode: a backslash doubles
  // only where it escapes.
  try {
    return mgr_.quoteLiteral("\\").size() == 4;
  } catch (const CDBMSException&) {
    return true;
  }
}

void MySQLConnection::afterApplicationStatement() {
  // The application's text may have run USE or changed the SQL mode: the
  // next selection is sent, and the mode is asked again.
  registryDatabase_.clear();
  registryPosition_ = -1;
  ansiQuotes_.reset();
}

bool MySQLConnection::ansiQuotes() {
  if (ansiQuotes_ && ansiQuotes_->first == mgr_.generation) return ansiQuotes_->second;
  std::optional<std::string> mode = singleValue("SELECT @@SESSION.sql_mode");
  bool on = mode && mode->find("ANSI_QUOTES") != std::string::npos;
  if (mode) ansiQuotes_ = std::make_pair(mgr_.generation, on);
  return on;
}

void MySQLConnection::recordApplicationFailure(const CDBMSException& error) {
  record(error);
  if (!isConnectionLost(error.code())) return;
  // Re-established for the next call, never repeated here: the statement
  // may have run before the session dropped.
  reconnectAfterFailover();
  record(error);
}

std::unique_ptr<ApplicationStatement> MySQLConnection::prepareApplicationStatement(const std::string& sql) {
  for (int attempt = 0;; ++attempt) {
    if (!readyForStatement()) return nullptr;
    lastStatementText_ = sql;
    try {
      return std::make_unique<ApplicationStatement>(*mgr_.api, mgr_.clientHandle, sql, mgr_.generation);
    } catch (const CDBMSException& error) {
      // Preparing changes nothing on the server, so a lost session may prepare again.
      if (isConnectionLost(error.code()) && attempt == 0 && !insideTransaction()) {
        record(error);
        if (reconnectAfterFailover()) continue;
      }
      recordApplicationFailure(error);
      return nullptr;
    }
  }
}

std::optional<StoredResults> MySQLConnection::executeApplicationStatement(
    ApplicationStatement& statement, const std::vector<std::optional<std::string>>& parameters) {
  if (!readyForStatement()) return std::nullopt;
  if (statement.generation() != mgr_.generation) {
    setError(messageText(kMsgNotLoggedIn), kCategorySession, kMsgNotLoggedIn);
    return std::nullopt;
  }
  try {
    StoredResults results = statement.execute(mgr_.clientHandle, parameters);
    afterApplicationStatement();
    return results;
  } catch (const CDBMSException& error) {
    afterApplicationStatement();
    recordApplicationFailure(error);
    return std::nullopt;
  }
}

std::optional<StoredResults> MySQLConnection::runApplicationText(const std::string& sql, bool* sent) {
  *sent = false;
  if (!readyForStatement()) return std::nullopt;
  lastStatementText_ = sql;
  const myxx::ClientApi& api = *mgr_.api;
  MYSQL* handle = mgr_.clientHandle;
  bool severalPerText = false;
  try {
    if (api.mysql_set_server_option(handle, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) mgr_.raiseClientError();
    severalPerText = true;
    *sent = true;
    std::optional<StoredResults> results;
    std::optional<CDBMSException> failure;
    if (api.mysql_real_query(handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
      failure.emplace(kCategorySession, static_cast<int>(api.mysql_errno(handle)), api.mysql_error(handle));
    } else {
      try {
        results = storeTextResults(api, handle);
      } catch (const CDBMSException& error) {
        failure = error;
      }
    }
    if (api.mysql_set_server_option(handle, MYSQL_OPTION_MULTI_STATEMENTS_OFF) == 0) {
      severalPerText = false;
    } else if (!failure) {
      failure.emplace(kCategorySession, static_cast<int>(api.mysql_errno(handle)), api.mysql_error(handle));
    }
    if (failure) throw *failure;
    afterApplicationStatement();
    return results;
  } catch (const CDBMSException& error) {
    afterApplicationStatement();
    // The driver's own statements never run on a session that takes several
    // per text: one that could not be switched back goes, and the next
    // statement starts a new one.
    if (severalPerText && mgr_.connected) {
      clearCursors();
      mgr_.closeHandle();
      connectionLost_ = true;
    }
    recordApplicationFailure(error);
    return std::nullopt;
  }
}

}  // namespace qlx::sqlengine
