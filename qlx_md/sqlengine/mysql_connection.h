// The ServerConnection over the MariaDB/MySQL client library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "sqlengine/cursor_cache.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/mysql_mgr.h"
#include "sqlengine/server_connection.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/table_locks.h"

namespace qlx::sqlengine {

class MySQLConnection final : public ServerConnection {
 public:
  // `api` must outlive the connection; null uses the bound client library.
  explicit MySQLConnection(ConnectionHooks hooks = {}, const myxx::ClientApi* api = nullptr);
  ~MySQLConnection() override;

  bool connect(const std::string& host, const std::string& user, const std::string& password,
               const std::string& database, unsigned* port, std::optional<std::string>* socket) override;
  bool isConnected() const override { return mgr_.connected; }
  bool reconnect() override;
  bool disconnect() override;
  bool reconnectAfterFailover() override;
  bool checkIdleTimeout() override;
  void enableIdleCheck(bool enable) override;
  bool connectionLost() const override { return connectionLost_; }

  int selectDatabase(const std::string& name) override;
  bool selectDatabaseByIndex(int position) override;
  std::string currentDatabase() override;
  const std::vector<DatabaseEntry>* databaseList() override;

  int serverVersion() const override { return mgr_.serverVersion; }
  int serverMajor() const override { return mgr_.serverMajor; }
  int serverMinor() const override { return mgr_.serverMinor; }
  std::string serverName() const override { return mgr_.serverName; }
  bool isMariaDB() const override { return mgr_.isMariaDB; }
  bool supportsDefaultExpressions() const override { return mgr_.supportsDefaultExpressions; }
  bool supportsFeature(int feature) const override;
  long long serverVariable(const std::string& name) override;
  bool isStoredFunction(const std::string& schema, const std::string& name) override;
  std::set<std::string>& databasesWithInverseFunctions() override { return inverseFunctionDatabases_; }
  bool tableExists(const std::string& name) override;
  std::string quoteLiteral(std::string_view value) override { return mgr_.quoteLiteral(value); }
  bool collationHighCharacter(CollationRecord* record) override;
  void setUseRowCountInTransactions(bool use) override { useRowCountInTransactions_ = use; }
  bool useRowCountInTransactions() const override { return useRowCountInTransactions_; }
  bool setIsolationLevel(int level) override;
  bool setUniqueChecks(bool on) override;
  int maxAllowedPacket() const override { return maxAllowedPacket_; }
  std::uint64_t threadId() const override;
  bool answersStatus() override;

  bool beginTransaction(TransactionLocks locks) override;
  bool commitTransaction() override;
  bool rollbackTransaction() override;
  int transactionDepth() const override { return transactionDepth_; }
  bool transactionLost() const override { return transactionLost_; }
  bool commitOutcomeUnknown() const override { return commitOutcomeUnknown_; }
  bool rowsNeedLocking(const SqlTable& table) const override { return transactionDepth_ > 0 && !table.readLock; }
  void registerTableLock(const SqlTable& table) override;
  bool setLockTimeout(int seconds) override;

  void setError(const std::string& message, int category, int nativeCode) override;
  void clearError() override;
  const ConnectionError& lastError() const override { return lastError_; }
  const ConnectionError& retainedError() const override { return retainedError_; }

  bool findCachedCursor(int kind, int file, int index, int parameterCount, int rowLimit, bool forUpdate,
                        const std::optional<std::string>& identityText) override;
  bool executeStatement(const std::string& sql, int kind, int rowLimit, bool retryAllowed,
                        BindingList* parameterColumns, BindingList* keyParameters, int file, int index,
                        bool reuseCurrent) override;
  bool executeFind(const CursorDescriptor& descriptor, const std::function<std::string()>& statementText,
                   BindingList* rowColumns) override;
  std::optional<WriteResult> executeWrite(const CursorDescriptor& descriptor, BindingList* values,
                                          const std::function<std::string()>& statementText,
                                          bool repeatAfterLoss, BindingList* returned) override;
  bool insertReturnsRow() const override { return mgr_.isMariaDB && mgr_.serverVersion >= 10050000; }
  bool storeResult(int mode) override;
  bool fetchNext() override;
  bool hasMoreRows() override;
  void releaseResult(bool releaseStatement) override;
  void releaseTableCursors(int file, bool releaseStatement) override;
  void dropTableCursors(int file) override;
  void clearCursors() override;
  void setMaxCursors(int n) override;
  Cursor* currentCursor() override { return current_; }
  bool resumeCursor(std::uint32_t id) override;
  EmbeddedCursors& embeddedCursors() override { return embeddedCursors_; }
  SqlTable* registerTable(int file, const std::string& database, const std::string& table) override;
  SqlTable* adoptTable(std::unique_ptr<SqlTable> table) override;
  SqlTable* table(int file) override;
  void forgetTable(int file) override;  // also drops its table-lock registration
  std::unique_ptr<SqlTable> takeTable(int file) override;
  std::size_t cachedCursorCount() const override { return cache_.size(); }
  int maxCursors() const override { return cache_.maximum(); }

  std::uint64_t handleGeneration() const override { return mgr_.generation; }
  std::unique_ptr<ApplicationStatement> prepareApplicationStatement(const std::string& sql) override;
  std::optional<StoredResults> executeApplicationStatement(
      ApplicationStatement& statement, const std::vector<std::optional<std::string>>& parameters) override;
  std::optional<StoredResults> runApplicationText(const std::string& sql, bool* sent) override;
  const std::string& lastStatementText() const override { return lastStatementText_; }
  std::optional<bool> sessionInTransaction() override;
  void transactionEndedByApplication(const std::string& reason) override;
  bool backslashEscapes() override;
  bool ansiQuotes() override;

 private:
  bool afterConnect();
  void selectInRegistry(const std::string& name);
  void requireLoggedIn();
  // The cached cursor of a statement shape, made current; false when none.
  bool findCachedCursor(const CursorDescriptor& wanted);
  // Records a failed reconnect, or a transaction lost with its session, as a
  // lost connection (4245) unless the last error already says so.
  void recordLostConnection(const std::string& reason);
  void record(const CDBMSException& error);
  // Runs a statement on a plain cursor and gives the first column of the first row.
  std::optional<std::string> singleValue(const std::string& sql);
  bool runPlain(const std::string& sql);
  // The cursor to run the next statement on, and whether it is already cached.
  Cursor* acquireCursor(bool* recycled);
  // Before every statement: the idle check, a cleared error, and a session to run on.
  bool readyForStatement();
  // A recycled cursor from the full cache, or a new one handed out through
  // `created` (the caller adds it to the cache once its statement ran).
  Cursor* newStatementCursor(std::unique_ptr<Cursor>* created);
  std::function<void(Cursor*)> forgetIfCurrent();
  void releaseRowLocks();
  // Whether the host's transaction is open, on the server or lost with a session.
  bool insideTransaction() const { return transactionDepth_ > 0 || transactionLost_; }
  // The server ended the transaction (the session was lost and `newSession`
  // replaced it, or a deadlock chose it): it counts as lost, a fresh one
  // holds the host's later work, and `cause` stays the last error.
  void markTransactionLost(const ConnectionError& cause, bool newSession);
  // Ends the transaction with a commit (unless it was lost) or a rollback.
  bool endTransaction(bool commit);
  // Autocommit off and LOCK TABLES over the taken registrations; on failure
  // autocommit is on again and the refusal is the last error.
  bool takeTableLocks();
  // Sends a transaction statement, traced, without a repeat after a lost connection.
  bool runTransactionStatement(const std::string& sql);
  // Whether the session has idled longer than the server keeps one.
  bool idledTooLong();
  void afterApplicationStatement();
  // After a failure of the application's statement: the error recorded, and
  // a lost session re-established for the next call (nothing is repeated).
  void recordApplicationFailure(const CDBMSException& error);
  // Closes the prepared statement of the least recently used cursor, so the
  // server has room for another; false when no cursor holds one.
  bool giveUpOldestStatement();

  ConnectionHooks hooks_;
  MySQLMgr mgr_;
  ConnectionError lastError_;
  ConnectionError retainedError_;
  bool connectionLost_ = false;
  bool useRowCountInTransactions_ = false;
  int isolationLevel_ = -1;  // the level set on the session, -1 = the server's default
  int transactionDepth_ = 0;
  bool transactionLost_ = false;  // the server ended the host's transaction; see ServerConnection
  bool lostByApplication_ = false;  // the application's own SQL ended it, perhaps committing part
  ConnectionError lostTransactionError_;  // what ended it, reported again by the commit
  bool commitOutcomeUnknown_ = false;     // the last commit's session was lost while it ran
  bool tablesLocked_ = false;     // the transaction runs under LOCK TABLES and autocommit 0
  TableLockList tableLocks_;  // registered for the next transaction
  TableLockList takenLocks_;  // taken by the transaction that runs
  std::string currentDatabase_;
  int maxAllowedPacket_ = 0;
  bool idleCheckEnabled_ = false;
  std::int64_t lastActivity_ = 0;
  int waitTimeout_ = 0;
  bool contextRecorded_ = false;
  // The table registry's view of the selected database.
  std::string registryDatabase_;
  int registryPosition_ = -1;
  int initialPosition_ = -1;
  std::set<std::string> inverseFunctionDatabases_;

  std::map<int, std::unique_ptr<SqlTable>> tables_;  // the registry of open tables
  CursorCache cache_;
  EmbeddedCursors embeddedCursors_;
  std::string lastStatementText_;
  // Whether the session's SQL mode has ANSI_QUOTES, for the handle of that generation.
  std::optional<std::pair<std::uint64_t, bool>> ansiQuotes_;
  Cursor* current_ = nullptr;
  std::uint32_t nextCursorId_ = 1;
};

}  // namespace qlx::sqlengine
