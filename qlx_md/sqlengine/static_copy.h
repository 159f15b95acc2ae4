// The rows of a table in static mode, held in the driver and searched there,
// so that finds on a small table that does not change cost no round trip.
//
// The copy is read by one FIRST find, streamed, into a row arena
// (row_arena.h), and searched with the server's own order (column_order.h):
// a find returns the row the same find on the server would have returned
// when the copy was read. A GT or LT from the row the copy answered last
// steps to its neighbour in the index's order instead of searching, where
// that neighbour is provably the search's answer. Finds whose key has a
// column the driver cannot order (text under a collation without a weight
// table) are not answered by the copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/column_order.h"
#include "sqlengine/find_execution.h"
#include "sqlengine/row_arena.h"

namespace qlx::sqlengine {

class StaticCopy {
 public:
  // Reads every row of `table` that a FIRST find over `first.index` with
  // `first.filter` returns. Nothing, with the error on the connection, when
  // reading fails. The table's cursors are dropped afterwards, however
  // reading ended; its row bindings hold the values they held before, made
  // large enough for every value of the copy.
  static std::unique_ptr<StaticCopy> load(ServerConnection& connection, SqlTable& table, CollationCache& collations,
                                          const FindRequest& first);

  // The filter the copy was read with.
  const std::optional<std::string>& filter() const { return filter_; }
  std::size_t rowCount() const { return rows_.rowCount(); }

  // Whether every key column can be ordered in the driver.
  bool canAnswer(const FindRequest& request) const;
  // The row that answers the find (LT, LE, EQ, GE, GT, FIRST, LAST); nothing when none does.
  std::optional<std::size_t> find(const FindRequest& request);
  // Puts the row's values into the table's row bindings, as a fetch would.
  void copyRowInto(std::size_t row, BindingList& bindings) const;

 private:
  // A place in the order of one index.
  struct Position {
    int index = 0;
    std::size_t at = 0;
  };

  // <0, 0, >0 as a row sorts before, with or after another row or the key, in the index's order.
  int compareRows(std::uint32_t a, std::uint32_t b, const std::vector<FindKey>& key) const;
  // As compareRows, against the key's searching segments (order-only ones end it).
  int compareToKey(std::uint32_t row, const std::vector<FindKey>& key) const;
  // The row's value of one key segment against the key's value, NULL the lowest.
  int compareSegment(std::uint32_t row, const FindKey& segment) const;
  const std::vector<std::uint32_t>& rowsInIndexOrder(const FindRequest& request);
  // The answer's place in `rows` (rows.size() for none) by binary search.
  std::size_t search(const FindRequest& request, const std::vector<std::uint32_t>& rows) const;
  // The same place for a GT or LT found from the last answer's neighbour;
  // nothing when the neighbour cannot be shown to be the search's answer.
  std::optional<std::size_t> step(const FindRequest& request, const std::vector<std::uint32_t>& rows) const;

  RowArena rows_{0};
  std::vector<std::optional<ColumnOrder>> orders_;
  std::map<int, std::vector<std::uint32_t>> indexOrder_;  // per DataFlex index
  std::optional<std::string> filter_;
  std::optional<Position> lastAnswer_;
};

}  // namespace qlx::sqlengine
