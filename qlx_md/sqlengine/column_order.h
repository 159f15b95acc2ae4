// The server's order of a column's values, applied to their SQL text in the
// driver (the search over a static table's copy).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "sqlengine/collation_weights.h"
#include "sqlengine/sql_table.h"

namespace qlx::sqlengine {

class ColumnOrder {
 public:
  // The order of the column; nothing when the driver cannot reproduce it
  // (text under a collation without a weight table, ENUM and SET).
  static std::optional<ColumnOrder> of(const ColumnDescription& column, ServerConnection& connection,
                                       CollationCache& collations);

  // <0, 0, >0 as value `a` sorts before, with or after `b`.
  int compare(std::string_view a, std::string_view b) const;

 private:
  enum class Kind { kDecimal, kFloating, kTemporal, kTime, kText, kBytes };
  Kind kind_ = Kind::kBytes;
  std::shared_ptr<const CollationWeights> weights_;  // for kText; shared with the server's cache
};

// Compares decimal texts ("-12.50", "007", "1e3" is not one) by value.
int compareDecimalText(std::string_view a, std::string_view b);

}  // namespace qlx::sqlengine
