// The connection's transactions: begin, commit and rollback, the table
// locks of engines without row locks, and what a lost session does to them.
#include <utility>

#include "diag/format_text.h"
#include "diag/trace.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/mysql_connection.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {

bool MySQLConnection::runTransactionStatement(const std::string& sql) {
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  if (!readyForStatement()) return false;
  try {
    // Straight on the session: the cached cursors keep their statements.
    // Only a result still being read would put the session out of step.
    if (current_ != nullptr && (!current_->hasPreparedStatement() || current_->descriptor().rowLimitFree)) {
      current_->release(false);
    }
    mgr_.queryFirstColumn(sql);
    return true;
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
}

void MySQLConnection::markTransactionLost(const ConnectionError& cause, bool newSession) {
  transactionLost_ = true;
  lostTransactionError_ = cause;
  // A session still under its table locks and autocommit 0 holds the later
  // work by itself ("begin" would unlock and commit); its end unlocks.
  if (!newSession && tablesLocked_) return;
  bool relock = takenLocks_.needed();
  tablesLocked_ = false;
  transactionDepth_ = 0;
  // A new session takes the transaction's table locks again, so that the
  // later work keeps the protection it asked for. Each statement once only:
  // a session lost again stays lost.
  if ((relock && takeTableLocks()) || runTransactionStatement("begin")) transactionDepth_ = 1;
  lastError_ = cause;
}

bool MySQLConnection::takeTableLocks() {
  // LOCK TABLES commits an open transaction, so the transaction is the
  // session's autocommit being off while the locks are held.
  if (!runTransactionStatement("SET autocommit=0")) return false;
  if (!runTransactionStatement(takenLocks_.lockStatement())) {
    ConnectionError refused = lastError_;
    runTransactionStatement("SET autocommit=1");
    lastError_ = refused;
    return false;
  }
  tablesLocked_ = true;
  return true;
}

void MySQLConnection::registerTableLock(const SqlTable& table) {
  bool withoutRowLocks = table.engine != kEngineInnoDb && table.engine != kEngineBdb;
  tableLocks_.add(table.fileNumber, quoteIdentifier(table.database) + "." + quoteIdentifier(table.table),
                  table.readLock, withoutRowLocks);
}

bool MySQLConnection::setLockTimeout(int) {
  setError(messageText(kMsgLockTimeoutRefused), kCategorySession, kMsgLockTimeoutRefused);
  return false;
}

bool MySQLConnection::beginTransaction(TransactionLocks locks) {
  clearError();
  // The registrations are this transaction's; those made while it runs are the next one's.
  if (locks == TransactionLocks::registered) takenLocks_ = std::exchange(tableLocks_, {});
  if (locks == TransactionLocks::none || !takenLocks_.needed()) {
    bool begun = runTransactionStatement("begin");
    // A lost session is re-established and "begin" sent once more: nothing
    // of the transaction was lost yet.
    if (!begun && isConnectionLost(lastError_.nativeCode) && !insideTransaction()) {
      ConnectionError lost = lastError_;
      begun = reconnectAfterFailover() && runTransactionStatement("begin");
      if (!begun && lastError_.nativeCode == 0) lastError_ = lost;
    }
    if (!begun) return false;
    ++transactionDepth_;
    return true;
  }
  if (!takeTableLocks()) {
    // Registered again for the next start, if the application still wants them.
    takenLocks_.clear();
    return false;
  }
  ++transactionDepth_;
  return true;
}

void MySQLConnection::releaseRowLocks() {
  for (auto& cursor : cache_.entries()) {
    if (cursor->descriptor().forUpdate) cursor->release(false);
  }
}

bool MySQLConnection::endTransaction(bool commit) {
  clearError();
  commitOutcomeUnknown_ = false;
  // A session that idled past the server's timeout has lost the transaction with it.
  if (!checkIdleTimeout() && !insideTransaction()) return false;
  bool lost = transactionLost_;
  bool lostByApplication = lostByApplication_;
  lostByApplication_ = false;
  bool locked = tablesLocked_;
  bool open = transactionDepth_ > 0;
  // Whatever the statements below meet, the server keeps no transaction of
  // ours afterwards: a reconnect must not begin one.
  transactionDepth_ = 0;
  transactionLost_ = false;
  tablesLocked_ = false;
  takenLocks_.clear();
  releaseRowLocks();
  if (!open && !lost) return true;  // no server transaction: nothing to end

  bool committing = commit && !lost;
  bool ok = true;
  ConnectionError failure;
  if (open) {
    std::string word = committing ? "commit" : "rollback";
    if (locked) word = committing ? "COMMIT" : "ROLLBACK";
    ok = runTransactionStatement(word);
    failure = lastError_;
    if (!ok && committing && !isConnectionLost(failure.nativeCode)) {
      // The server transaction is still open: it must not swallow later work.
      runTransactionStatement(locked ? "ROLLBACK" : "rollback");
    }
    if (locked && mgr_.connected && !isConnectionLost(lastError_.nativeCode)) {
      runTransactionStatement("UNLOCK TABLES");
      runTransactionStatement("SET autocommit=1");
    }
  }
  if (!ok && isConnectionLost(failure.nativeCode)) {
    // The session is gone and its transaction with it: a rollback has
    // happened; a commit may have reached the server before the answer was lost.
    reconnectAfterFailover();
    if (!commit) {
      clearError();
      return true;
    }
    if (committing) {
      commitOutcomeUnknown_ = true;
      failure.text = "Connection has been lost during the commit: the server may or may not have committed the transaction";
    }
  }
  if (lost && (commit || lostByApplication)) {
    // The error that ended the server transaction, said once more: nothing
    // of it was committed, or (ended by the application's SQL) an abort
    // could not take back all of it.
    lastError_ = lostTransactionError_;
    return false;
  }
  if (!ok) {
    lastError_ = failure;
    return false;
  }
  clearError();
  return true;
}

bool MySQLConnection::commitTransaction() { return endTransaction(true); }

bool MySQLConnection::rollbackTransaction() { return endTransaction(false); }

}  // namespace qlx::sqlengine
