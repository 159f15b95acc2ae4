// What an application's own statement gave, read whole into client memory.
//
// Every result of a statement text (or of a prepared CALL) is read before
// the driver answers, so nothing stays unread on the connection and the next
// find or save can run at once. A later statement of the text that failed
// after earlier ones gave results is kept as `laterFailure`: the reader
// reports it when it is reached, as itself.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qlx::sqlengine {

struct StoredColumn {
  std::string name;
  std::string originalName;
  std::string table;
  enum_field_types type = MYSQL_TYPE_NULL;
  unsigned long length = 0;  // display length
  unsigned int decimals = 0;
  unsigned int flags = 0;
};

// Columns whose values are dates in the host's eyes (a TIME is not).
inline bool isDateColumn(const StoredColumn& column) {
  return column.type == MYSQL_TYPE_DATE || column.type == MYSQL_TYPE_NEWDATE || column.type == MYSQL_TYPE_DATETIME ||
         column.type == MYSQL_TYPE_TIMESTAMP;
}

using StoredRow = std::vector<std::optional<std::string>>;

// One result set: rows and the columns that describe them.
struct StoredResult {
  std::vector<StoredColumn> columns;
  std::vector<StoredRow> rows;
};

struct StatementFailure {
  int nativeCode = 0;
  std::string text;
};

struct StoredResults {
  std::vector<StoredResult> sets;                // results with columns, in order
  std::optional<StatementFailure> laterFailure;  // after the last set
  std::uint64_t affectedRows = 0;                // of the last statement without a result
};

// Steps through stored results: rows of the current set, then the next set.
class StoredResultReader {
 public:
  StoredResultReader() = default;
  explicit StoredResultReader(StoredResults results) : results_(std::move(results)) {}

  bool hasSet() const { return set_ < results_.sets.size(); }
  const StoredResult* currentSet() const { return hasSet() ? &results_.sets[set_] : nullptr; }
  // The current row, null before the first fetch and after the last.
  const StoredRow* currentRow() const;
  // Advances to the next row of the current set; false at its end.
  bool nextRow();
  bool rowFetched() const { return currentRow() != nullptr; }
  enum class Move { moved, noMoreSets, failed };
  // Moves to the next set. `failed` when a later statement failed there
  // (its failure in `failure()`); `noMoreSets` after the last one.
  Move nextSet();
  const std::optional<StatementFailure>& failure() const { return results_.laterFailure; }
  std::uint64_t affectedRows() const { return results_.affectedRows; }

 private:
  StoredResults results_;
  std::size_t set_ = 0;
  std::size_t nextRow_ = 0;  // rows of the current set handed out so far
};

}  // namespace qlx::sqlengine
