// One statement on the server with its bindings, result and fetch position.
//
// States: empty (descriptor reset) -> prepared (statement and bindings in
// place) -> executed (result open, rows being fetched) -> released (result
// freed, prepared statement kept, re-executable without preparing) -> closed.
//
// A Cursor belongs to one connection's cursor cache and lives no longer than
// the connection's client handle. Its result bindings point into the
// BindingList it fetches into (`rowColumns`), which must outlive every
// fetch; its parameter bindings point into the lists given at execution.
// Failures raise CDBMSException; the connection records them.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/column_binding.h"
#include "sqlengine/myxx/client_api.h"

namespace qlx::sqlengine {

enum CursorKind : int {
  kCursorFindLT = 1,
  kCursorFindLE = 2,
  kCursorFindEQ = 3,
  kCursorFindGE = 4,
  kCursorFindGT = 5,
  kCursorFindFirst = 6,
  kCursorFindLast = 7,
  kCursorFindRefresh = 8,
  kCursorReread = 9,
  kCursorInsert = 10,
  kCursorUpdate = 11,
  kCursorDelete = 13,
  kCursorTruncate = 14,
  kCursorGenericParam = 15,
  kCursorGetSequence = 17,
  kCursorEmbedded = 18,
  kCursorPlain = 19,
  kCursorGenericServer = 20,
  kCursorGenericParamAlt = 21,
  kCursorGenericClient = 22,
  kCursorGenericParamClient = 23,
  kCursorGenericParamServer = 24,
};

// The name trace lines give a cursor kind.
const char* cursorKindName(int kind);
// Kinds that always run as text statements.
inline bool neverPrepared(int kind) {
  return kind == kCursorGenericParam || kind == kCursorEmbedded || kind == kCursorPlain;
}
// Kinds that change rows and give no result set.
inline bool isWriteKind(int kind) { return kind == kCursorInsert || kind == kCursorUpdate || kind == kCursorDelete; }
// Kinds below 18 belong to one open table.
inline bool isTableCursor(int kind) { return kind < kCursorEmbedded; }

enum ResultMode : int { kResultStored = 0, kResultStreaming = 1 };

struct CursorDescriptor {
  int kind = 0;
  int fileNumber = -1;
  int indexNumber = -1;
  int rowLimit = 1;
  bool rowLimitFree = false;
  bool rowLimitParameter = false;  // the last parameter is the row limit ("limit ?"), rowLimit its value
  int parameterCount = 0;
  BindingList* keyParameters = nullptr;
  bool forUpdate = false;
  bool prepared = false;
  std::optional<std::string> identityText;
  std::uint64_t keyShape = 0;  // a find's NULL and order-only key segments
  // The columns a find fetches (bit c % 8 of byte c / 8); empty = all. Only
  // these are in its select list and bound as results.
  std::vector<std::uint8_t> columnSelection;

  // The cache's identity of a statement shape.
  bool sameShape(int kind, int file, int index, int parameters, int limit, bool update,
                 const std::optional<std::string>& identity) const;
  bool sameShape(const CursorDescriptor& other) const {
    return keyShape == other.keyShape && rowLimitParameter == other.rowLimitParameter &&
           columnSelection == other.columnSelection &&
           sameShape(other.kind, other.fileNumber, other.indexNumber,
                                                   other.parameterCount, other.rowLimit, other.forUpdate,
                                                   other.identityText);
  }
};

class Cursor {
 public:
  Cursor(const myxx::ClientApi& api, MYSQL* handle, std::uint32_t id);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  std::uint32_t id() const { return id_; }
  const CursorDescriptor& descriptor() const { return descriptor_; }
  bool executed() const { return executed_; }
  bool inUse() const { return inUse_; }
  void setInUse(bool inUse) { inUse_ = inUse; }
  bool bindReusable() const { return bindReusable_; }
  bool hasPreparedStatement() const { return statement_ != nullptr; }
  std::uint32_t rowsFetched() const { return rowsFetched_; }
  std::uint64_t rowCount() const { return rowCount_; }
  int columnCount() const { return columnCount_; }

  // The list fetched rows land in; null = the cursor's own list.
  void setRowColumns(BindingList* columns) { rowColumns_ = columns != nullptr ? columns : &ownColumns_; }
  BindingList* rowColumns() { return rowColumns_; }
  void setParameterColumns(BindingList* columns) { parameterColumns_ = columns; }

  // Prepares (when `prepare` is set) and executes `sql` as `descriptor` says;
  // without preparing, `sql` is not used and only the bound row limit is
  // taken from `descriptor`.
  void prepareAndExecute(const std::string& sql, const CursorDescriptor& descriptor, bool prepare);
  // Computes the parameter signature; clears `bindReusable` when it changed.
  void updateBindSignature();
  // The bound columns (column number and value kind of each) the prepared
  // write statement was made for; nothing when it may not be reused.
  using BindSignature = std::vector<std::pair<int, int>>;
  static BindSignature signatureOf(const BindingList* columns);
  const std::optional<BindSignature>& writeSignature() const { return writeSignature_; }
  // Whether the statement was made for exactly the bound columns of `columns`
  // (compared in place: every save asks).
  bool writeSignatureIs(const BindingList* columns) const;
  void setWriteSignature(std::optional<BindSignature> signature) { writeSignature_ = std::move(signature); }
  // What the last insert, update or delete did: rows matched (or inserted,
  // or deleted) and the value the server generated for an AUTO_INCREMENT column.
  std::uint64_t affectedRows() const { return affectedRows_; }
  std::uint64_t insertId() const { return insertId_; }

  void storeResult(int mode);
  bool fetchNext(bool copy = true);
  bool fetchPrevious();
  bool hasMoreRows() const;

  // Whether the fetched row has column i: every result column, or for a
  // find that selects columns, the selected ones (numbered as the table's).
  bool holdsColumn(int i) const;
  // The value of column i, nothing for SQL NULL.
  std::optional<std::string_view> columnValue(int i) const;
  unsigned long columnLength(int i) const;
  // Result metadata: 1 display length, 2 decimals, 6 type (negated for text
  // columns), 7 nullable, 9 current value length; -1 for anything else.
  long columnInfo(int i, int what) const;
  // 3 name, 4 original column name, 5 table name; empty for anything else.
  std::string columnText(int i, int what) const;
  // The result metadata of column i, null when there is none.
  const MYSQL_FIELD* field(int i) const;

  void release(bool releaseStatement);
  void close();
  // Back to an empty descriptor (recycling).
  void resetDescriptor();

 private:
  [[noreturn]] void raiseClientError() const;
  [[noreturn]] void raiseStatementError() const;
  void bindParameters();
  void bindResults();
  void rebindMovedResults();
  void buildColumnsFromMetadata();
  void sendLongData();
  void freeResult();
  void forgetMetadata();
  void copyTextRow(MYSQL_ROW row);
  // Writes the temporal results of the fetched row as text into their bindings.
  void formatTemporalResults();
  bool fetchRow(bool copy);
  // Values longer than their binding's buffer (large objects, and columns
  // without a usable length) grow it and have the rest fetched.
  void fetchRestOfTruncated();
  const ColumnBinding& column(int i) const;

  const myxx::ClientApi& api_;
  MYSQL* handle_;
  std::uint32_t id_;
  CursorDescriptor descriptor_;
  bool executed_ = false;
  bool inUse_ = false;
  int resultMode_ = kResultStored;
  bool bindReusable_ = false;
  std::uint32_t rowsFetched_ = 0;
  int position_ = -1;
  std::uint64_t rowCount_ = 0;
  int columnCount_ = 0;
  MYSQL_STMT* statement_ = nullptr;
  MYSQL_RES* metadata_ = nullptr;    // result metadata of the prepared statement
  MYSQL_RES* textResult_ = nullptr;  // rows of a text statement
  bool textResultsPending_ = false;  // a text statement ran and its results are not all drained
  BindingList ownColumns_;
  BindingList* rowColumns_ = &ownColumns_;
  BindingList* parameterColumns_ = nullptr;
  std::vector<MYSQL_BIND> parameterBinds_;
  std::int32_t limitValue_ = 1;  // the bound row limit of a "limit ?" statement
  std::vector<MYSQL_BIND> resultBinds_;
  std::vector<ColumnBinding*> resultBindings_;  // the binding behind each entry of resultBinds_
  std::vector<MYSQL_TIME> resultTimes_;           // where temporal columns are fetched, one per result
  std::vector<std::size_t> temporalResults_;      // the results fetched as MYSQL_TIME
  std::vector<std::pair<int, int>> bindSignature_;
  std::optional<BindSignature> writeSignature_;
  std::uint64_t affectedRows_ = 0;
  std::uint64_t insertId_ = 0;
};

}  // namespace qlx::sqlengine
