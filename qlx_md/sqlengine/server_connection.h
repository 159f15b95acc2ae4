// The driver's session with one server.
//
// One ServerConnection exists per logged-in server: the login creates it and
// the logout destroys it (after Disconnect). It owns the client handle, the
// cursor cache and the embedded pool; it is used by one thread at a time.
// Every operation records its failure as the last error (SetError) and
// answers false or -1; the entry points hand `lastError().errorCode` and
// its text to the host.
//
// States of the client side:
//   not initialised -> initialised (client initialisation) -> connected
//   (connect, reconnect) -> not initialised (disconnect, or a new connect).
// `connectionLost` is set only by a failed reconnectAfterFailover and
// cleared only by a successful one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/application_statement.h"
#include "sqlengine/column_binding.h"
#include "sqlengine/cursor.h"
#include "sqlengine/embedded_cursors.h"
#include "sqlengine/stored_results.h"

namespace qlx {
struct SqlTable;
}

namespace qlx::sqlengine {

struct ConnectionError {
  int category = 0;
  std::string text;  // at most 511 characters
  int nativeCode = 0;
  int errorCode = 25000;  // the host's error number
};

struct DatabaseEntry {
  std::string name;
  bool collationCached = false;
  std::uint32_t highCharacter = 0;
};

// The highest character of the current database's collation, as UTF-8
// bytes packed first byte lowest into `second` and `fourth`.
struct CollationRecord {
  std::uint32_t first = 0, second = 0, third = 0, fourth = 0;
};

// What a write statement did.
struct WriteResult {
  std::uint64_t affectedRows = 0;  // rows inserted, matched by an update, or deleted
  std::uint64_t insertId = 0;      // the AUTO_INCREMENT value of an inserted row, 0 = none
  bool repeated = false;           // sent again after a lost connection was re-established
};

// Whether a transaction takes the table locks registered for it.
enum class TransactionLocks { none, registered };

// MYSQL_TCP_PORT, the port a connect given 0 takes; nothing when it is unset or empty.
std::optional<unsigned> portFromEnvironment();

class ServerConnection {
 public:
  virtual ~ServerConnection() = default;

  // Session.
  virtual bool connect(const std::string& host, const std::string& user, const std::string& password,
                       const std::string& database, unsigned* port, std::optional<std::string>* socket) = 0;
  virtual bool isConnected() const = 0;
  virtual bool reconnect() = 0;
  virtual bool disconnect() = 0;
  virtual bool reconnectAfterFailover() = 0;
  // Re-establishes a session idle longer than the server keeps one. False
  // (the loss recorded) when that lost an open transaction.
  virtual bool checkIdleTimeout() = 0;
  virtual void enableIdleCheck(bool enable) = 0;
  virtual bool connectionLost() const = 0;

  // Databases.
  virtual int selectDatabase(const std::string& name) = 0;
  virtual bool selectDatabaseByIndex(int position) = 0;
  virtual std::string currentDatabase() = 0;
  virtual const std::vector<DatabaseEntry>* databaseList() = 0;

  // Server identity and queries.
  virtual int serverVersion() const = 0;
  virtual int serverMajor() const = 0;
  virtual int serverMinor() const = 0;
  virtual std::string serverName() const = 0;
  virtual bool isMariaDB() const = 0;
  virtual bool supportsDefaultExpressions() const = 0;
  virtual bool supportsFeature(int feature) const = 0;
  virtual long long serverVariable(const std::string& name) = 0;
  virtual bool isStoredFunction(const std::string& schema, const std::string& name) = 0;
  virtual bool tableExists(const std::string& name) = 0;
  // The databases in which this session found or made the inverse-key
  // functions (they belong to one database each).
  virtual std::set<std::string>& databasesWithInverseFunctions() = 0;
  // `value` as a quoted SQL literal, escaped by the client library for the
  // session's SQL mode (a quote is doubled, not backslashed, under
  // NO_BACKSLASH_ESCAPES). Raises CDBMSException when there is no session.
  virtual std::string quoteLiteral(std::string_view value) = 0;
  virtual bool collationHighCharacter(CollationRecord* record) = 0;
  // The connection's default for using affected-row counts inside transactions.
  virtual void setUseRowCountInTransactions(bool use) = 0;
  virtual bool useRowCountInTransactions() const = 0;
  virtual bool setIsolationLevel(int level) = 0;
  virtual bool setUniqueChecks(bool on) = 0;
  virtual int maxAllowedPacket() const = 0;
  virtual std::uint64_t threadId() const = 0;
  // Whether the server answers a status request now.
  virtual bool answersStatus() = 0;

  // Transactions. The depth always says whether the server holds a
  // transaction of this session. When the session is lost inside one, or a
  // deadlock makes the server roll it back, its work is gone: the error is
  // reported (4245, 4202), nothing is repeated, and the transaction counts
  // as lost until the host ends it. Meanwhile a fresh server transaction
  // (depth 1) holds the host's later work, and the commit rolls it back and
  // reports that error again instead of committing the second half alone.
  //
  // With `TransactionLocks::registered` and a registered table that needs a
  // table lock, the transaction runs under autocommit 0 inside LOCK TABLES
  // (a "begin" would be committed by LOCK TABLES), and its end unlocks after
  // the commit or rollback. A failed LOCK TABLES leaves no transaction.
  virtual bool beginTransaction(TransactionLocks locks) = 0;
  virtual bool commitTransaction() = 0;
  // Fails only when the server refused the rollback; a rollback whose session
  // is gone has happened with it.
  virtual bool rollbackTransaction() = 0;
  virtual int transactionDepth() const = 0;
  virtual bool transactionLost() const = 0;
  // After a failed commit: true when the session was lost while the commit
  // ran, so that the server may have committed; otherwise the failed commit
  // rolled the transaction back.
  virtual bool commitOutcomeUnknown() const = 0;
  // Whether a find of `table` reads with a row lock: inside a transaction,
  // unless the table is held for reading only.
  virtual bool rowsNeedLocking(const SqlTable& table) const = 0;
  // Registers the table for the table locks of the next transaction.
  virtual void registerTableLock(const SqlTable& table) = 0;
  // Refused: the server takes its lock wait timeout from its own configuration.
  virtual bool setLockTimeout(int seconds) = 0;

  // Errors.
  virtual void setError(const std::string& message, int category, int nativeCode) = 0;
  virtual void clearError() = 0;
  virtual const ConnectionError& lastError() const = 0;
  virtual const ConnectionError& retainedError() const = 0;

  // Statements and cursors.
  virtual bool findCachedCursor(int kind, int file, int index, int parameterCount, int rowLimit, bool forUpdate,
                                const std::optional<std::string>& identityText) = 0;
  virtual bool executeStatement(const std::string& sql, int kind, int rowLimit, bool retryAllowed,
                                BindingList* parameterColumns, BindingList* keyParameters, int file, int index,
                                bool reuseCurrent) = 0;
  // Runs a find: re-executes the cached cursor of exactly this shape with
  // the new key values, or prepares the text `statementText` writes (called
  // only then) on a new cursor. Rows land in the table's row list. A lost
  // connection is repeated once when no transaction is open.
  // `rowColumns`, when given, receives the rows instead of the table's row list.
  virtual bool executeFind(const CursorDescriptor& descriptor, const std::function<std::string()>& statementText,
                           BindingList* rowColumns = nullptr) = 0;
  // Runs an insert, update or delete: re-executes the cached cursor made for
  // the same shape and the same bound columns of `values`, or prepares the
  // text `statementText` writes (called only then). Parameters are the
  // bound entries of `values`, then `descriptor.keyParameters`. A failure
  // leaves no reusable statement behind. With `repeatAfterLoss`, a
  // connection lost outside a transaction is re-established and the
  // statement sent once more; an insert must never ask for that (it may have
  // been stored before the connection dropped). When the server has no room
  // for another prepared statement, the least recently used cursor gives
  // its statement up and the prepare is tried once more.
  // A statement that returns its row (INSERT ... RETURNING) fetches it into
  // `returned`.
  virtual std::optional<WriteResult> executeWrite(const CursorDescriptor& descriptor, BindingList* values,
                                                  const std::function<std::string()>& statementText,
                                                  bool repeatAfterLoss, BindingList* returned = nullptr) = 0;
  // Whether an insert can hand back the row it stored (MariaDB 10.5 and later).
  virtual bool insertReturnsRow() const = 0;
  virtual bool storeResult(int mode) = 0;
  virtual bool fetchNext() = 0;
  virtual bool hasMoreRows() = 0;
  virtual void releaseResult(bool releaseStatement) = 0;
  virtual void releaseTableCursors(int file, bool releaseStatement) = 0;
  virtual void dropTableCursors(int file) = 0;
  virtual void clearCursors() = 0;
  // Resizes the cursor cache (values below 1 are ignored); the oldest cursors go first.
  virtual void setMaxCursors(int n) = 0;
  virtual int maxCursors() const = 0;
  virtual Cursor* currentCursor() = 0;
  // Makes cursor `id` current again when the cache still holds it executed:
  // a statement run aside (reading the current row again) leaves the scan
  // before it free to continue. False when it is gone.
  virtual bool resumeCursor(std::uint32_t id) = 0;
  virtual EmbeddedCursors& embeddedCursors() = 0;
  // The registry of open tables. A registered table's cursors fetch their
  // rows into its `row` list. The connection owns the SqlTable until
  // forgetTable(file), which also drops the table's cursors.
  // registerTable reads the catalogue; null (error recorded) when that fails.
  virtual SqlTable* registerTable(int file, const std::string& database, const std::string& table) = 0;
  virtual SqlTable* adoptTable(std::unique_ptr<SqlTable> table) = 0;
  virtual SqlTable* table(int file) = 0;
  virtual void forgetTable(int file) = 0;
  // Hands the table registered under `file` to the caller (nothing when none);
  // its cursors stay cached until the file's cursors are dropped.
  virtual std::unique_ptr<SqlTable> takeTable(int file) = 0;
  virtual std::size_t cachedCursorCount() const = 0;

  // The application's own statements. They may leave the session in
  // another database (USE), so afterwards the next database selection is
  // sent whatever the connection remembers; nothing of theirs is left
  // unread on the connection.
  //
  // The number of the current client handle, new with every login,
  // reconnect and idle reconnect (unique in the process); 0 without one.
  virtual std::uint64_t handleGeneration() const = 0;
  // Prepares the application's statement on the current handle; null
  // (error recorded) when the server refuses it.
  virtual std::unique_ptr<ApplicationStatement> prepareApplicationStatement(const std::string& sql) = 0;
  // Runs a prepared statement with the values as text (nothing = NULL). A
  // statement of an earlier handle is not run: "Not logged in" is recorded.
  virtual std::optional<StoredResults> executeApplicationStatement(
      ApplicationStatement& statement, const std::vector<std::optional<std::string>>& parameters) = 0;
  // Runs the application's text, which may hold several statements: only
  // for its duration the session accepts several per text. `sent` tells
  // whether the text reached the server (a loss found before that may be
  // repeated safely).
  virtual std::optional<StoredResults> runApplicationText(const std::string& sql, bool* sent) = 0;
  // The last statement text sent to the server.
  virtual const std::string& lastStatementText() const = 0;
  // Whether the session has a transaction open, also one the application's
  // own SQL began; nothing when the client library cannot tell.
  virtual std::optional<bool> sessionInTransaction() = 0;
  // The application's own SQL ended the host's transaction (COMMIT,
  // ROLLBACK, a statement that commits by itself): it counts as lost, as
  // after a lost session, so that its end reports `reason` instead of
  // committing the rest alone.
  virtual void transactionEndedByApplication(const std::string& reason) = 0;
  // Whether a backslash escapes in quoted text (the session's SQL mode lacks
  // NO_BACKSLASH_ESCAPES); true without a session.
  virtual bool backslashEscapes() = 0;
  // Whether a double quote encloses a name, not text (ANSI_QUOTES); asked
  // of the server once per session and again after the application's SQL.
  virtual bool ansiQuotes() = 0;
};

// What the connection needs from the layers above it.
struct ConnectionHooks {
  // After a successful reconnect: forget the driver's last error and the host's pending error.
  std::function<void()> clearDriverErrors;
};

}  // namespace qlx::sqlengine
