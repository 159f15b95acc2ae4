/*
 * Writes the select text of an index find from a FindStatementShape. findCondition builds the
 * where clause and, for each "?", the key segment bound to it. findOrderPart builds the order by
 * clause. findStatementText joins the select list, index hint, condition, order, limit and for
 * update. The parameter order comes from forEachFindParameter, which walks the segments in the
 * order findCondition writes them. A prepared statement can therefore be rebound from the key
 * alone.
 */
#include "sqlengine/find_statement.h"

#include <strings.h>

#include "sqlengine/cursor.h"
#include "sqlengine/sql_text.h"

namespace qlx::sqlengine {
namespace {

// The comparison for a segment: backward modes and descending segments flip it.
const char* comparison(int mode, bool descending) {
  // LT and LE keep their direction and GE stays ">=" on an ascending segment; a descending segment
  // flips each one, e.g. GE becomes "<=". Every other mode falls to the GT case.
  switch (mode) {
    case kModeLT: return descending ? ">" : "<";
    case kModeLE: return descending ? ">=" : "<=";
    case kModeGE: return descending ? "<=" : ">=";
    default: return descending ? "<" : ">";
  }
}

// A leading "and " or "or " of a filter has no meaning without a condition before it.
std::string standaloneFilter(const std::string& filter) {
  // Only leading spaces are skipped. The connective must be followed by a space and is matched in
  // any case, so " AND x = 1" gives "x = 1". A filter of spaces only gives "".
  std::size_t start = filter.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  std::string rest = filter.substr(start);
  if (strncasecmp(rest.c_str(), "and ", 4) == 0) return rest.substr(4);
  if (strncasecmp(rest.c_str(), "or ", 3) == 0) return rest.substr(3);
  return rest;
}

}  // namespace

const char* findModeName(int mode) {
  static const char* const kNames[] = {"LT", "LE", "EQ", "GE", "GT", "REFRESH", "PREVIOUS", "NEXT", "FIRST", "LAST"};
  return mode >= 0 && mode <= 9 ? kNames[mode] : "??";
}

int findCursorKind(int mode) {
  // NEXT and any unlisted mode give 0.
  switch (mode) {
    case kModeLT: return kCursorFindLT;
    case kModeLE: return kCursorFindLE;
    case kModeEQ: return kCursorFindEQ;
    case kModeGE: return kCursorFindGE;
    case kModeGT: return kCursorFindGT;
    case kModeRefresh: return kCursorFindRefresh;
    case kModeFirst: return kCursorFindFirst;
    case kModeLast: return kCursorFindLast;
    default: return 0;
  }
}

std::vector<std::size_t> findParameterOrder(int mode, const std::vector<FindSegment>& key) {
  std::vector<std::size_t> order;
  // Order-only segments are cut off by searchingSegments, and segments with a NULL value add no
  // entry.
  forEachFindParameter(
      mode, searchingSegments(key, [](const FindSegment& s) { return s.orderOnly; }),
      [&](std::size_t i) { return key[i].nullValue; }, [&](std::size_t i) { order.push_back(i); });
  return order;
}

FindCondition findCondition(const FindStatementShape& shape) {
  FindCondition result;
  result.parameterKeys = findParameterOrder(shape.mode, shape.key);
  // FIRST and LAST have no key condition and no parameters, so only the filter can form a where
  // clause. It is stripped of its connective because nothing stands before it.
  if (shape.mode == kModeFirst || shape.mode == kModeLast) {
    if (shape.filter) {
      std::string filter = standaloneFilter(*shape.filter);
      if (!filter.empty()) result.text = " where " + filter;
    }
    return result;
  }
  std::size_t n = searchingSegments(shape.key, [](const FindSegment& s) { return s.orderOnly; });
  auto equal = [&](std::size_t i) {
    const FindSegment& segment = shape.key[i];
    if (segment.nullValue) return quoteIdentifier(segment.column) + " IS NULL";
    return quoteIdentifier(segment.column) + " = " + segment.marker;
  };
  // The last segment of a prefix against its value, NULL being the lowest value.
  auto compared = [&](std::size_t i, int mode) -> std::string {
    const FindSegment& segment = shape.key[i];
    std::string column = quoteIdentifier(segment.column);
    std::string op = comparison(mode, segment.descending);
    // NULL is the lowest value, so with a NULL key ">" means any non-NULL value, ">=" means every
    // row, "<" means none and "<=" means only NULLs.
    if (segment.nullValue) {
      if (op == ">") return column + " IS NOT NULL";
      if (op == ">=") return "TRUE";
      if (op == "<") return "FALSE";
      return column + " IS NULL";
    }
    std::string term = column + " " + op + " " + segment.marker;
    // For a "<" or "<=" on a nullable column, the NULLs sort below the value, so they are added to
    // the range.
    if (segment.nullable && op[0] == '<') return "(" + term + " OR " + column + " IS NULL)";
    return term;
  };

  std::string condition;
  // EQ and REFRESH join one equality per searching segment.
  if (shape.mode == kModeEQ || shape.mode == kModeRefresh) {
    condition = "(";
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) condition += " AND ";
      condition += equal(i);
    }
    condition += ")";
  } else {
    // For GE on ascending segments a, b, c this gives (a = ? AND b = ? AND c >= ?) or (a = ? AND b
    // > ?) or (a > ?), six parameters in the order forEachFindParameter walks.
    for (std::size_t disjunct = 0; disjunct < n; ++disjunct) {
      // After the first disjunct an equal shorter prefix must not match the current row again.
      int mode = shape.mode;
      if (disjunct > 0 && mode == kModeLE) mode = kModeLT;
      if (disjunct > 0 && mode == kModeGE) mode = kModeGT;
      std::size_t length = n - disjunct;
      condition += disjunct == 0 ? "(" : " or (";
      for (std::size_t i = 0; i + 1 < length; ++i) condition += equal(i) + " AND ";
      condition += compared(length - 1, mode) + ")";
    }
    // The outer parentheses keep the or-chain together when the filter, with its own "and", is
    // appended. A single disjunct has no "or" to protect.
    if (n > 1) condition = "(" + condition + " )";
  }
  result.text = " where " + condition;
  // The filter goes in as written, connective included, unlike the FIRST/LAST path.
  if (shape.filter) result.text += " " + *shape.filter;
  return result;
}

std::string findWherePart(const FindStatementShape& shape) { return findCondition(shape).text; }

// Adapts FindSegment's fields to the template, so a shape and a FindRequest give the same value
// for the same key.
std::uint64_t findKeyShape(const std::vector<FindSegment>& key) {
  return findKeyShape(
      key.size(), [&](std::size_t i) { return key[i].nullValue; }, [&](std::size_t i) { return key[i].orderOnly; });
}

std::string findOrderPart(const FindStatementShape& shape) {
  // Every segment, order-only ones included, is ordered, which makes the order total. REFRESH is
  // always ascending, FIRST follows the index, LAST reverses it, and LT/LE reverse it as backward
  // finds.
  if (shape.mode == kModeEQ) return {};
  bool backward = shape.mode == kModeLT || shape.mode == kModeLE;
  std::string order = " order by ";
  for (std::size_t i = 0; i < shape.key.size(); ++i) {
    const FindSegment& segment = shape.key[i];
    bool descending = false;
    if (shape.mode == kModeRefresh) {
      descending = false;
    } else if (shape.mode == kModeFirst) {
      descending = segment.descending;
    } else if (shape.mode == kModeLast) {
      descending = !segment.descending;
    } else {
      descending = backward ? !segment.descending : segment.descending;
    }
    if (i > 0) order += ", ";
    order += quoteIdentifier(segment.column);
    if (descending) order += " DESC";
  }
  return order;
}

std::string findStatementText(const FindStatementShape& shape) {
  return findStatementText(shape, findCondition(shape));
}

std::string findStatementText(const FindStatementShape& shape, const FindCondition& condition) {
  std::string text = "select ";
  for (std::size_t i = 0; i < shape.selectList.size(); ++i) {
    if (i > 0) text += ", ";
    text += shape.selectList[i];
  }
  text += " from " + shape.table;
  if (!shape.hintIndex.empty()) {
    // Servers with a version number below 4000000 get USE INDEX; the rest get FORCE INDEX.
    text += shape.serverVersion < 4000000 ? " USE INDEX(" : " FORCE INDEX(";
    text += quoteIdentifier(shape.hintIndex) + ")";
  }
  text += condition.text;
  text += findOrderPart(shape);
  // "limit ?" is the statement's last parameter, after every key parameter;
  // condition.parameterKeys does not list it. A literal limit below 1 is written as 1.
  if (shape.limitRows && shape.rowLimitParameter) {
    text += " limit ?";
  } else if (shape.limitRows) {
    text += shape.rowLimit < 1 ? " limit 1" : " limit " + std::to_string(shape.rowLimit);
  }
  if (shape.forUpdate) text += " for update";
  return text;
}

}  // namespace qlx::sqlengine
