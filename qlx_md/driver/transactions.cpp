#include "driver/transactions.h"

#include <algorithm>
#include <vector>

#include "config/session_settings.h"
#include "diag/perf_counters.h"
#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/host_services.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/transaction_snapshot.h"
#include "model/host_attributes.h"
#include "sqlengine/sql_table.h"

namespace qlx {
namespace {

constexpr int kErrAlreadyInTransaction = 4143;
constexpr int kErrNoTransaction = 4232;

// Oldest login first.
std::vector<ServerEntry*> logins() {
  std::vector<ServerEntry*> list;
  if (DriverGlobals* globals = driverGlobals()) {
    for (auto it = globals->servers.rbegin(); it != globals->servers.rend(); ++it) list.push_back(it->get());
  }
  return list;
}

bool loggedIn(const ServerEntry& server) { return server.connection != nullptr && server.connection->isConnected(); }

bool alive(const ServerEntry& server) { return loggedIn(server) && !server.connection->connectionLost(); }

template <typename Action>
void eachOpenTable(ServerEntry& server, Action action) {
  for (TableFile* table = server.openTables; table != nullptr; table = table->nextOpen) action(*table);
}

bool scripting() { return config::sessionSettings().scriptingMode == 1; }

// The table lock and the finds follow the host's file mode.
void followFileMode(TableFile& table) {
  if (table.sqlTable != nullptr) table.sqlTable->readLock = readsWithoutLocks(table);
}

// The transaction was rolled back: the buffers read as at its start.
void giveBuffersBack(ServerEntry& server) {
  eachOpenTable(server, [](TableFile& table) { restoreTransactionSnapshot(table); });
}

// The login's transaction is over: its tables forget their snapshots.
void forgetTransaction(ServerEntry& server) {
  eachOpenTable(server, [&](TableFile& table) {
    table.committed = 1;
    if (server.rowDeleted) table.rereadRequired = true;
    dropTransactionSnapshot(table);
  });
  server.transactionCount = 0;
  server.rowDeleted = false;
}

// A login whose connection is dead: its transaction went with the session.
// One that had none (a start skips dead logins) has nothing to report.
void endOnDeadConnection(ServerEntry& server, bool restoreBuffers) {
  if (server.transactionCount <= 0) return;
  reportErrorNumber(kErrTransactionStart);
  if (restoreBuffers) giveBuffersBack(server);
  forgetTransaction(server);
  // Sends nothing: it forgets the lost transaction, so the next start is not refused.
  if (server.connection != nullptr) server.connection->rollbackTransaction();
}

void rollBackBegun(const std::vector<ServerEntry*>& begun) {
  for (ServerEntry* server : begun) {
    forgetTransaction(*server);
    server->connection->rollbackTransaction();
  }
}

// Commits or rolls back the transaction of every login. A transaction whose
// part on one login was already lost (its session, or a deadlock) commits on
// none of them, and once one login's commit fails the logins after it roll
// back: only the logins committed before the failure keep their part.
// Buffers are given back wherever the transaction was rolled back.
void endTransactions(bool commit) {
  std::vector<ServerEntry*> all = logins();
  bool partLost = std::any_of(all.begin(), all.end(), [](const ServerEntry* server) {
    return server->transactionCount > 0 && (!alive(*server) || server->connection->transactionLost());
  });
  for (ServerEntry* server : all) {
    if (!alive(*server)) {
      endOnDeadConnection(*server, !commit || partLost);
      continue;
    }
    if (server->transactionCount <= 0) {
      reportErrorNumber(kErrNoTransaction);
      continue;
    }
    sqlengine::ServerConnection& connection = *server->connection;
    // The lost part's commit rolls it back and says why.
    bool sendCommit = commit && (!partLost || connection.transactionLost());
    diag::traceLine(diag::kTraceOperation, sendCommit ? "CommitTransaction: " : "RollBackTransaction: ",
                    server->serverName);
    bool ended = sendCommit ? connection.commitTransaction() : connection.rollbackTransaction();
    if (sendCommit && !ended) partLost = true;
    bool rolledBack = !sendCommit || (!ended && !connection.commitOutcomeUnknown());
    if (rolledBack) giveBuffersBack(*server);
    forgetTransaction(*server);
    if (!ended) reportConnectionError(connection);
  }
}

}  // namespace

bool readsWithoutLocks(const TableFile& table) {
  return (host::attributeNumeric(table.fileHandle, 0, 0, DF_FILE_MODE) & 2) != 0;
}

void startTransaction() {
  if (scripting()) return;
  diag::TimingScope counted("TRANSACTION", {}, {}, {}, false);
  diag::traceLine(diag::kTraceDetail, "TransactionStart");
  std::vector<ServerEntry*> begun;
  for (ServerEntry* server : logins()) {
    if (server->transactionCount >= 1) {
      reportErrorNumber(kErrAlreadyInTransaction);
      continue;
    }
    if (!alive(*server)) continue;
    eachOpenTable(*server, [](TableFile& table) {
      followFileMode(table);
      table.committed = 0;
      expectBufferChange(table);
    });
    sqlengine::ServerConnection& connection = *server->connection;
    if (!connection.beginTransaction(sqlengine::TransactionLocks::registered)) {
      reportConnectionError(connection);
      forgetTransaction(*server);
      // The host, told of the failure, ends none of them.
      rollBackBegun(begun);
      return;
    }
    server->rowDeleted = false;
    server->transactionCount = 1;
    begun.push_back(server);
    diag::traceLine(diag::kTraceOperation, "BeginTransaction: ", server->serverName);
  }
}

void commitTransaction() {
  if (scripting()) return;
  diag::traceLine(diag::kTraceDetail, "TransactionCommit");
  endTransactions(true);
}

void abortTransaction() {
  if (scripting()) return;
  diag::TimingScope counted("TRANSACTION", "ABORT", {}, {}, false);
  diag::traceLine(diag::kTraceOperation, "TransactionAbort");
  endTransactions(false);
}

void lockTable(TableFile& table) {
  sqlengine::ServerConnection* connection = connectionOf(table);
  if (connection == nullptr || table.sqlTable == nullptr) return;
  followFileMode(table);
  connection->registerTableLock(*table.sqlTable);
}

bool hostTransactionOpen() {
  for (const auto& server : driverGlobals()->servers) {
    if (server->transactionCount > 0) return true;
  }
  return false;
}

}  // namespace qlx
