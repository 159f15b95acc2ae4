// The text of the select statements that find records by index.
//
// A find asks for the first row before, at or after a key value in the order
// of one index. The key condition of a range find over n segments is a
// disjunction of n prefixes (all segments, then one fewer, ...), each fixing
// all but its last segment and comparing the last one; the order by clause
// returns rows in index order (reversed for a backward find). Every value is
// a "?" parameter, bound in the same order as the text reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qlx::sqlengine {

enum FindStatementMode : int {
  kModeLT = 0,
  kModeLE = 1,
  kModeEQ = 2,
  kModeGE = 3,
  kModeGT = 4,
  kModeRefresh = 5,
  kModeNext = 7,
  kModeFirst = 8,
  kModeLast = 9,
};

// The trace word of a mode ("LT", "GE", ...).
const char* findModeName(int mode);
// The cursor kind a mode runs on (0 for NEXT, which takes the current cursor's).
int findCursorKind(int mode);
// Parameters of the statement for an n-segment key.
int findParameterCount(int mode, int segments);

struct FindSegment {
  std::string column;  // SQL name, unquoted
  bool descending = false;
};

struct FindStatementShape {
  std::string table;                     // database-qualified and quoted
  std::vector<std::string> selectList;   // the columns to fetch, already written ("`a`", "BIN(`b`)")
  std::vector<FindSegment> key;          // the index's segments in key order
  int mode = kModeGE;
  std::string hintIndex;                 // SQL index to force, empty = no hint
  int serverVersion = 0;                 // below 4.0 the hint is USE INDEX
  bool uniqueIndex = false;              // the row limit is written only for unique indexes
  int rowLimit = 1;
  bool forUpdate = false;
  std::optional<std::string> filter;     // the table's SQL filter when it applies
};

// " where ..." for the mode, "" when there is none.
std::string findWherePart(const FindStatementShape& shape);
// " order by ..." for the mode, "" for EQ.
std::string findOrderPart(const FindStatementShape& shape);
// The whole statement.
std::string findStatementText(const FindStatementShape& shape);

}  // namespace qlx::sqlengine
