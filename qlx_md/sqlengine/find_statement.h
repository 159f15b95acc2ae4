// The text of the select statements that find records by index.
//
// A find asks for the first row before, at or after a key value in the order
// of one index. The key condition of a range find over n segments is a
// disjunction of n prefixes (all segments, then one fewer, ...), each fixing
// all but its last segment and comparing the last one; the order by clause
// returns rows in index order (reversed for a backward find). Every value is
// a "?" parameter, bound in the order findCondition lists them.
//
// NULL sorts below every value, as the server orders it: a NULL key value is
// matched with IS NULL, and a range below a value takes in the NULLs of a
// nullable column. With the row identity's columns after the index's, the
// order is total and a find can continue from the exact row it stood on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

struct FindSegment {
  std::string_view column;  // SQL name, unquoted (the table's column description holds it)
  bool descending = false;
  bool nullable = false;   // the column may hold NULL
  bool nullValue = false;  // the key's value is NULL: no parameter
  bool orderOnly = false;  // orders the rows but takes no part in the condition
  // How the parameter stands for the column's value: "?", or an expression
  // of it that compares as the column sorts (a FLOAT, a BIT, an ENUM position).
  const char* marker = "?";
};

struct FindStatementShape {
  std::string table;                     // database-qualified and quoted
  std::vector<std::string> selectList;   // the columns to fetch, already written ("`a`", "BIN(`b`)")
  std::vector<FindSegment> key;          // the index's segments in key order
  int mode = kModeGE;
  std::string hintIndex;                 // SQL index to force, empty = no hint
  int serverVersion = 0;                 // below 4.0 the hint is USE INDEX
  bool limitRows = true;                 // false streams every row (a static table's copy)
  int rowLimit = 1;
  bool rowLimitParameter = false;        // "limit ?": the limit is bound at each execution
  bool forUpdate = false;
  std::optional<std::string> filter;     // the table's SQL filter when it applies
};

struct FindCondition {
  std::string text;                      // " where ...", "" when there is none
  std::vector<std::size_t> parameterKeys;  // for each "?", the key segment whose value it takes
};

FindCondition findCondition(const FindStatementShape& shape);
// Calls `parameter(i)` for each "?" of findCondition's text, in order, with
// the key segment i whose value it takes: what a statement prepared already
// needs at each execution, without its text. The first `searching` segments
// search; `isNull(i)` tells a segment matched with IS NULL (no parameter).
template <typename IsNull, typename Parameter>
void forEachFindParameter(int mode, std::size_t searching, IsNull isNull, Parameter parameter) {
  if (mode == kModeFirst || mode == kModeLast) return;
  // EQ fixes every searching segment once; a range repeats the prefixes,
  // longest first, as findCondition writes its disjuncts.
  std::size_t prefixes = mode == kModeEQ || mode == kModeRefresh ? 1 : searching;
  for (std::size_t disjunct = 0; disjunct < prefixes; ++disjunct) {
    for (std::size_t i = 0; i < searching - disjunct; ++i) {
      if (!isNull(i)) parameter(i);
    }
  }
}
// The same order as a list.
std::vector<std::size_t> findParameterOrder(int mode, const std::vector<FindSegment>& key);
// The segments that search: those before the first order-only one.
template <typename Segments, typename OrderOnly>
std::size_t searchingSegments(const Segments& key, OrderOnly orderOnly) {
  std::size_t n = 0;
  while (n < key.size() && !orderOnly(key[n])) ++n;
  return n;
}
// findCondition's text.
std::string findWherePart(const FindStatementShape& shape);
// What, beyond the mode and the parameter count, tells two statements of one
// index apart: which of `count` segments are NULL and which only order.
template <typename IsNull, typename OrderOnly>
std::uint64_t findKeyShape(std::size_t count, IsNull isNull, OrderOnly orderOnly) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t segment = (isNull(i) ? 1u : 0u) | (orderOnly(i) ? 2u : 0u);
    bits ^= segment << ((2 * i) % 64);
  }
  return bits;
}
std::uint64_t findKeyShape(const std::vector<FindSegment>& key);
// " order by ..." for the mode, "" for EQ.
std::string findOrderPart(const FindStatementShape& shape);
// The whole statement; the second form takes the shape's condition made already.
std::string findStatementText(const FindStatementShape& shape);
std::string findStatementText(const FindStatementShape& shape, const FindCondition& condition);

}  // namespace qlx::sqlengine
