// The connection's statements and cursors: finding a cached cursor,
// acquiring one, executing, storing and releasing results.
#include "diag/format_text.h"
#include "diag/trace.h"
#include "sqlengine/catalogue.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/mysql_connection.h"

namespace qlx::sqlengine {

// Returns the callback the cache calls for each cursor it destroys: it clears current_ when that
// cursor was the current one, so current_ never points at a freed cursor.
std::function<void(Cursor*)> MySQLConnection::forgetIfCurrent() {
  return [this](Cursor* cursor) {
    if (cursor == current_) current_ = nullptr;
  };
}

bool MySQLConnection::findCachedCursor(int kind, int file, int index, int parameterCount, int rowLimit,
                                       bool forUpdate, const std::optional<std::string>& identityText) {
  CursorDescriptor wanted;
  wanted.kind = kind;
  wanted.fileNumber = file;
  wanted.indexNumber = index;
  wanted.parameterCount = parameterCount;
  wanted.rowLimit = rowLimit;
  wanted.forUpdate = forUpdate;
  wanted.identityText = identityText;
  return findCachedCursor(wanted);
}

// Makes the cursor with this id current only if it has executed, scanning the cache in order; on
// false current_ is left as it was.
bool MySQLConnection::resumeCursor(std::uint32_t id) {
  for (auto& cursor : cache_.entries()) {
    if (cursor->id() == id && cursor->executed()) {
      current_ = cursor.get();
      return true;
    }
  }
  return false;
}

bool MySQLConnection::findCachedCursor(const CursorDescriptor& wanted) {
  clearError();
  auto matches = [&](const Cursor& cursor) { return cursor.descriptor().sameShape(wanted); };
  // The current cursor is tried first: a match there needs no cache search and writes no trace.
  if (current_ != nullptr && matches(*current_)) return true;
  bool moved = false;
  Cursor* found = cache_.find(matches, &moved);
  if (found == nullptr) return false;
  // The reuse is traced only when the cache reports that it moved the entry it found.
  if (moved && diag::traceEnabled(diag::kTraceOperation)) {
    diag::traceLine(diag::kTraceOperation, formatText("Cursor ID = %lu Reused", static_cast<unsigned long>(found->id())));
    diag::traceLine(diag::kTraceOperation, "Cursor Type: ", cursorKindName(found->descriptor().kind));
  }
  current_ = found;
  return true;
}

// When the cache is full, its oldest entry comes back still owned by the cache, with its
// descriptor reset so no search matches its old shape, and its statement released. With room left,
// nullptr tells the caller to make a cursor itself.
Cursor* MySQLConnection::acquireCursor(bool* recycled) {
  if (cache_.full()) {
    Cursor* cursor = cache_.recycleOldest();
    cursor->resetDescriptor();
    cursor->release(true);
    if (diag::traceEnabled(diag::kTraceOperation)) {
      diag::traceLine(diag::kTraceOperation,
                      formatText("CursorRecycled ID = %lu", static_cast<unsigned long>(cursor->id())));
    }
    *recycled = true;
    return cursor;
  }
  *recycled = false;
  return nullptr;  // the caller makes a new one
}

bool MySQLConnection::readyForStatement() {
  // A session that the idle check found gone (or failed to re-establish)
  // is not tried twice in one call.
  if (!checkIdleTimeout()) return false;
  // A session lost at an earlier call is re-established now.
  if (connectionLost_ && !mgr_.connected) {
    // If re-establishing fails, the lost connection is reported with the text of the error last
    // recorded.
    if (!reconnectAfterFailover()) {
      recordLostConnection(lastError_.text);
      return false;
    }
  }
  clearError();
  if (mgr_.connected) return true;
  setError(messageText(kMsgNotLoggedIn), kCategorySession, kMsgNotLoggedIn);
  return false;
}

// A recycled cursor stays owned by the cache; a new one is owned by *created until the caller
// moves it into the cache after its statement succeeded. Ids come from nextCursorId_, which only
// grows.
Cursor* MySQLConnection::newStatementCursor(std::unique_ptr<Cursor>* created) {
  bool recycled = false;
  Cursor* cursor = acquireCursor(&recycled);
  if (recycled) return cursor;
  *created = std::make_unique<Cursor>(*mgr_.api, mgr_.clientHandle, nextCursorId_++);
  return created->get();
}

// Runs at most twice: only a lost connection on the first pass, with retryAllowed set and a
// working reconnect, repeats it. Parameters count the bound columns with a statement position and
// a kind other than default or identity, plus each key: three columns, one default and one at
// position -1, with two keys give 1 + 2 = 3.
bool MySQLConnection::executeStatement(const std::string& sql, int kind, int rowLimit, bool retryAllowed,
                                       BindingList* parameterColumns, BindingList* keyParameters, int file,
                                       int index, bool reuseCurrent) {
  for (int attempt = 0;; ++attempt) {
    if (!readyForStatement()) return false;

    CursorDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.fileNumber = file;
    descriptor.indexNumber = index;
    descriptor.rowLimit = rowLimit;
    descriptor.prepared = !neverPrepared(kind);
    descriptor.keyParameters = keyParameters;
    int parameters = 0;
    if (parameterColumns != nullptr) {
      for (const ColumnBinding& binding : parameterColumns->entries) {
        if (binding.statementPosition >= 0 && binding.valueKind != kKindDefault && binding.valueKind != kKindIdentity) {
          ++parameters;
        }
      }
    }
    if (keyParameters != nullptr) parameters += static_cast<int>(keyParameters->size());
    descriptor.parameterCount = parameters;

    // Choose the cursor. A cursor found by its shape may skip preparing when
    // its bindings are unchanged; any other cursor prepares the new text.
    std::unique_ptr<Cursor> created;
    Cursor* cursor = nullptr;
    bool byShape = false;
    // With reuseCurrent the whole cache is searched for this kind, file, index and parameter count
    // with row limit 1, not for update and no identity text; otherwise the current cursor is taken
    // whatever its shape, and it always prepares.
    if (current_ != nullptr && reuseCurrent) {
      bool moved = false;
      cursor = cache_.find(
          [&](const Cursor& c) {
            return c.descriptor().sameShape(kind, file, index, parameters, 1, false, std::nullopt);
          },
          &moved);
      if (cursor != nullptr) {
        cursor->release(false);
        byShape = true;
      }
    } else if (current_ != nullptr) {
      current_->release(false);
      cursor = current_;
    }
    if (cursor == nullptr) cursor = newStatementCursor(&created);

    try {
      cursor->setParameterColumns(parameterColumns);
      auto table = tables_.find(file);
      cursor->setRowColumns(isTableCursor(kind) && table != tables_.end() ? &table->second->row : nullptr);
      bool prepare = true;
      if (byShape) {
        cursor->updateBindSignature();
        // Preparing is skipped only when the bind signature just updated lets the old statement be
        // reused.
        prepare = !cursor->bindReusable();
      } else {
        cursor->updateBindSignature();
      }
      cursor->prepareAndExecute(sql, descriptor, prepare);
      // A new cursor enters the cache only after its statement succeeded; add returns the pointer
      // the cache now holds.
      if (created) cursor = cache_.add(std::move(created), forgetIfCurrent());
      current_ = cursor;
      return true;
    } catch (const CDBMSException& error) {
      // A cursor made for this statement dies with it, before any reconnect closes its handle.
      created.reset();
      // The error is recorded before the reconnect and again if the reconnect fails, so the
      // statement's own error is the one left.
      if (isConnectionLost(error.code()) && retryAllowed && attempt == 0) {
        record(error);
        if (reconnectAfterFailover()) continue;
        // Not repeated: the caller reports the lost connection.
        record(error);
        return false;
      }
      record(error);
      return false;
    }
  }
}

// statementText is called only when a cursor must prepare; a cached cursor still holding its
// prepared statement runs with empty text. One retry may follow freeing a statement and one a
// reconnect, but the reconnect retry needs attempt 0, so it is gone once the other was used.
bool MySQLConnection::executeFind(const CursorDescriptor& descriptor, const std::function<std::string()>& statementText,
                                  BindingList* rowColumns) {
  bool gaveUpStatement = false;
  for (int attempt = 0;; ++attempt) {
    if (!readyForStatement()) return false;
    bool reused = findCachedCursor(descriptor) && current_->hasPreparedStatement();
    std::unique_ptr<Cursor> created;
    Cursor* cursor = reused ? current_ : nullptr;
    if (cursor != nullptr) {
      cursor->release(false);
    } else {
      cursor = newStatementCursor(&created);
    }
    try {
      auto table = tables_.find(descriptor.fileNumber);
      // Without explicit row columns, the registered table's row receives the fetched values when
      // the file is known.
      if (rowColumns == nullptr && table != tables_.end()) rowColumns = &table->second->row;
      cursor->setRowColumns(rowColumns);
      cursor->setParameterColumns(nullptr);
      std::string text;
      if (!reused) {
        text = statementText();
        // Traced when prepared, as a write is: a cached find runs again without its text.
        diag::traceLine(diag::kTraceOperation, "Execute : ", text);
      }
      cursor->prepareAndExecute(text, descriptor, !reused);
      if (created) cursor = cache_.add(std::move(created), forgetIfCurrent());
      current_ = cursor;
      return true;
    } catch (const CDBMSException& error) {
      // A recycled cursor whose statement failed to prepare must not pass for one of this shape.
      if (!created && !reused) cursor->resetDescriptor();
      created.reset();
      record(error);
      // Freeing a statement is tried once per call, and only when some cached cursor holds one to
      // give up.
      if (error.code() == kNativeTooManyStatements && !gaveUpStatement && giveUpOldestStatement()) {
        gaveUpStatement = true;
        continue;
      }
      if (isConnectionLost(error.code()) && attempt == 0 && reconnectAfterFailover()) continue;
      // A second loss or a failed reconnect records the error again so that it is the one
      // reported.
      if (isConnectionLost(error.code())) record(error);
      return false;
    }
  }
}

// Takes the first cursor in cache order holding a prepared statement, resets its descriptor so no
// search matches it, and releases its statement; false when none holds one.
bool MySQLConnection::giveUpOldestStatement() {
  for (auto& cursor : cache_.entries()) {
    // A find whose result goes with it runs again when it is continued.
    if (!cursor->hasPreparedStatement()) continue;
    cursor->resetDescriptor();
    cursor->release(true);
    return true;
  }
  return false;
}

// A cursor is reused only if it holds a prepared statement, has the same shape and last ran with
// the same write signature of values. The loop repeats at most once after freeing a statement and
// once after a lost connection, each guarded by its flag.
std::optional<WriteResult> MySQLConnection::executeWrite(const CursorDescriptor& descriptor, BindingList* values,
                                                         const std::function<std::string()>& statementText,
                                                         bool repeatAfterLoss, BindingList* returned) {
  bool gaveUpStatement = false;
  bool resent = false;  // sent again after a lost connection (not after freeing a statement)
  for (;;) {
    if (!readyForStatement()) return std::nullopt;
    auto madeForThis = [&](const Cursor& cursor) {
      return cursor.hasPreparedStatement() && cursor.descriptor().sameShape(descriptor) &&
             cursor.writeSignatureIs(values);
    };
    Cursor* cursor = nullptr;
    if (current_ != nullptr && madeForThis(*current_)) {
      cursor = current_;
    } else {
      bool moved = false;
      cursor = cache_.find(madeForThis, &moved);
    }
    bool reused = cursor != nullptr;
    std::unique_ptr<Cursor> created;
    if (reused) {
      cursor->release(false);
      diag::traceLine(diag::kTraceOperation, "ReExecuteCursor: ", " - ", cursorKindName(descriptor.kind));
    } else {
      cursor = newStatementCursor(&created);
    }
    try {
      cursor->setRowColumns(returned);
      cursor->setParameterColumns(values);
      std::string text;
      if (!reused) {
        text = statementText();
        diag::traceLine(diag::kTraceOperation, "Execute : ", text);
        // Until it has run, the cursor holds no statement that may be reused.
        cursor->setWriteSignature(std::nullopt);
      }
      cursor->prepareAndExecute(text, descriptor, !reused);
      WriteResult result{cursor->affectedRows(), cursor->insertId(), resent};
      // With returned columns the statement yields rows: they are stored, their count replaces the
      // affected rows, and a row must be fetched, otherwise the throw takes the failure path.
      if (returned != nullptr) {
        cursor->storeResult(kResultStored);
        result.affectedRows = cursor->rowCount();
        if (!cursor->fetchNext()) throw CDBMSException(kCategorySession, 0, "The inserted row did not come back");
        cursor->release(false);
      }
      // The signature is set only after success, so a cursor whose first run failed never matches
      // madeForThis.
      if (!reused) cursor->setWriteSignature(Cursor::signatureOf(values));
      if (created) cursor = cache_.add(std::move(created), forgetIfCurrent());
      current_ = cursor;
      return result;
    } catch (const CDBMSException& error) {
      if (created) {
        created.reset();
      } else {
        // A reused cursor that failed loses its signature, so the next write prepares again.
        cursor->setWriteSignature(std::nullopt);
        cursor->release(false);
      }
      record(error);
      if (error.code() == kNativeTooManyStatements && !gaveUpStatement && giveUpOldestStatement()) {
        gaveUpStatement = true;
        continue;
      }
      if (isConnectionLost(error.code())) {
        // Never repeated inside a transaction: its earlier work went with the
        // session. Re-established all the same (an insert is not repeated),
        // so that the next statement does not meet the dead session.
        bool repeat = repeatAfterLoss && !resent && !insideTransaction();
        bool reconnected = reconnectAfterFailover();
        if (repeat && reconnected) {
          resent = true;
          continue;
        }
        record(error);
      }
      return std::nullopt;
    }
  }
}

bool MySQLConnection::storeResult(int mode) {
  clearError();
  if (current_ == nullptr) {
    setError(messageText(kMsgResultNotPrepared), kCategorySession, kMsgResultNotPrepared);
    return false;
  }
  try {
    current_->storeResult(mode);
    return true;
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
}

bool MySQLConnection::fetchNext() {
  // Unlike hasMoreRows, no error is set when there is no current cursor.
  if (current_ == nullptr) return false;
  try {
    return current_->fetchNext();
  } catch (const CDBMSException& error) {
    record(error);
    return false;
  }
}

bool MySQLConnection::hasMoreRows() {
  if (current_ == nullptr) {
    setError(messageText(kMsgResultNotPrepared), kCategorySession, kMsgResultNotPrepared);
    return false;
  }
  return current_->hasMoreRows();
}

void MySQLConnection::releaseResult(bool releaseStatement) {
  if (current_ != nullptr) current_->release(releaseStatement);
}

void MySQLConnection::releaseTableCursors(int file, bool releaseStatement) {
  for (auto& cursor : cache_.entries()) {
    // A cursor with no open result has nothing to release but its statement.
    if (isTableCursor(cursor->descriptor().kind) && cursor->descriptor().fileNumber == file &&
        (releaseStatement || cursor->executed())) {
      cursor->release(releaseStatement);
    }
  }
}

// Destroys every cached cursor with this file number, of any kind; the callback clears current_ if
// it was one of them.
void MySQLConnection::dropTableCursors(int file) {
  cache_.destroyIf([file](const Cursor& cursor) { return cursor.descriptor().fileNumber == file; },
                   forgetIfCurrent());
}

SqlTable* MySQLConnection::registerTable(int file, const std::string& database, const std::string& name) {
  std::optional<SqlTable> described = readCatalogue(*this, database, name);
  // No table is registered when the catalogue gives no description; the given file number replaces
  // the described one.
  if (!described) return nullptr;
  described->fileNumber = file;
  return adoptTable(std::make_unique<SqlTable>(std::move(*described)));
}

SqlTable* MySQLConnection::adoptTable(std::unique_ptr<SqlTable> table) {
  int file = table->fileNumber;
  // Cursors of this file may point at the replaced table's row columns, so they go before the
  // slot's old table is destroyed.
  dropTableCursors(file);
  auto& slot = tables_[file];
  slot = std::move(table);
  return slot.get();
}

SqlTable* MySQLConnection::table(int file) {
  auto found = tables_.find(file);
  return found != tables_.end() ? found->second.get() : nullptr;
}

void MySQLConnection::forgetTable(int file) {
  tableLocks_.forget(file);
  dropTableCursors(file);
  tables_.erase(file);
}

std::unique_ptr<SqlTable> MySQLConnection::takeTable(int file) {
  auto found = tables_.find(file);
  if (found == tables_.end()) return nullptr;
  std::unique_ptr<SqlTable> taken = std::move(found->second);
  tables_.erase(found);
  return taken;
}

void MySQLConnection::clearCursors() {
  auto all = [](const Cursor&) { return true; };
  cache_.destroyIf(all, forgetIfCurrent());
  current_ = nullptr;
}

void MySQLConnection::setMaxCursors(int n) { cache_.setMaximum(n, forgetIfCurrent()); }

}  // namespace qlx::sqlengine
