#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "sqlengine/catalogue.h"

#include "diag/trace.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"

namespace qlx {

int SqlTable::columnNamed(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name.size() == name.size() && strncasecmp(columns[i].name.c_str(), name.c_str(), name.size()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

namespace sqlengine {
namespace {

constexpr int kBinaryCharset = 63;
constexpr long kLargeObjectLength = 16384;
// The longest value a sized column can hold (VARCHAR and VARBINARY count 65,535 bytes at most).
constexpr long kLongestSizedColumn = 65535;

bool containsNoCase(std::string text, const char* word) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text.find(word) != std::string::npos;
}

bool isNumberLiteral(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// MariaDB writes a literal default quoted ('it''s') and an expression bare
// from 10.2.7 on; earlier servers and MySQL write literals bare.
constexpr int kMariaDbQuotedDefaults = 10020700;

// Applies the catalogue's default text to the column: a literal is kept
// (quoted for character columns), an expression as it stands and marked.
void applyDefault(ColumnDescription& column, const std::string& text, const std::string& extra, bool quotedLiterals) {
  std::string literal = text;
  bool expression = false;
  if (quotedLiterals) {
    if (text == "NULL") return;  // a NULL default: nothing to write
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
      literal = unquotedLiteral(text);
    } else if (!isNumberLiteral(text)) {
      expression = true;
    }
  } else {
    expression = containsNoCase(extra, "DEFAULT_GENERATED");
  }
  int type = column.type < 0 ? -column.type : column.type;
  bool character = type == MYSQL_TYPE_VAR_STRING || type == MYSQL_TYPE_STRING;
  column.defaultValue = character && !expression ? "'" + literal + "'" : literal;
  column.defaultIsExpression = expression;
  column.hasDefault = true;
}

std::string text(const Cursor& cursor, int i) {
  auto value = cursor.columnValue(i);
  return value ? std::string(*value) : std::string();
}

bool isLargeObject(int type) { return type >= MYSQL_TYPE_TINY_BLOB && type <= MYSQL_TYPE_BLOB; }

// The members of "enum('a','it''s')" or "set(...)", in declared order.
std::vector<std::string> memberList(const std::string& columnType) {
  std::vector<std::string> members;
  std::size_t i = columnType.find('(');
  while (i != std::string::npos && i < columnType.size()) {
    i = columnType.find('\'', i);
    if (i == std::string::npos) break;
    std::string member;
    for (++i; i < columnType.size(); ++i) {
      if (columnType[i] == '\'' && i + 1 < columnType.size() && columnType[i + 1] == '\'') {
        member += '\'';
        ++i;
      } else if (columnType[i] == '\'') {
        break;
      } else {
        member += columnType[i];
      }
    }
    members.push_back(std::move(member));
    ++i;
  }
  return members;
}

ColumnDescription describe(const MYSQL_FIELD& field) {
  ColumnDescription column;
  column.name = field.name != nullptr ? field.name : "";
  column.type = field.type;
  column.length = static_cast<long>(field.length);
  column.decimals = static_cast<int>(field.decimals);
  column.nullable = !(field.flags & NOT_NULL_FLAG);
  column.autoIncrement = (field.flags & AUTO_INCREMENT_FLAG) != 0;
  column.enumerated = (field.flags & (ENUM_FLAG | SET_FLAG)) != 0;
  column.memberSet = (field.flags & SET_FLAG) != 0;
  // The binary flag is also set for text under a _bin collation (and JSON):
  // only the binary character set makes a column binary.
  bool binary = field.charsetnr == kBinaryCharset;
  column.binary = binary && (column.type == MYSQL_TYPE_VAR_STRING || column.type == MYSQL_TYPE_STRING ||
                             column.type == MYSQL_TYPE_VARCHAR || isLargeObject(column.type));
  // Results come in utf8mb4, so the server counts four bytes for every
  // character of a character column: the field's length is in characters.
  if ((column.type == MYSQL_TYPE_VAR_STRING || column.type == MYSQL_TYPE_STRING) && field.charsetnr != kBinaryCharset) {
    column.length /= 4;
  }
  if (column.type == MYSQL_TYPE_DECIMAL || column.type == MYSQL_TYPE_NEWDECIMAL) {
    if (column.decimals > 0) {
      column.length -= 2;
    } else if (column.length % 2 == 1) {
      column.length -= 1;
    }
  }
  if (column.type == MYSQL_TYPE_TINY) column.length = 3;
  // A column without a usable length (spatial types, JSON as a type of its
  // own report 4 GB) is read like a large object: a bounded buffer, and the
  // rest of a longer value fetched when it arrives.
  if (!isLargeObject(column.type) && column.length > kLongestSizedColumn) {
    column.type = MYSQL_TYPE_LONG_BLOB;
  }
  if (isLargeObject(column.type)) {
    if (column.type != MYSQL_TYPE_TINY_BLOB) column.length = kLargeObjectLength;
    if (!binary) column.type = -column.type;
  }
  return column;
}

}  // namespace

std::optional<SqlTable> readCatalogue(ServerConnection& connection, const std::string& database,
                                      const std::string& table) {
  SqlTable result;
  result.database = database;
  result.table = table;

  // The names as literals for the information schema's queries.
  std::string inSchema;
  try {
    inSchema = " where `TABLE_SCHEMA` = " + connection.quoteLiteral(database) +
               " and `TABLE_NAME` = " + connection.quoteLiteral(table);
  } catch (const CDBMSException& error) {
    connection.setError(error.what(), error.category(), error.code());
    return std::nullopt;
  }
  bool ok = eachRow(connection, "SELECT `ENGINE` FROM information_schema.`TABLES`" + inSchema,
                    [&](const Cursor& cursor) {
                      static const char* const kEngines[] = {"", "MyISAM", "MERGE", "ISAM", "HEAP", "InnoDB", "BDB"};
                      std::string engine = text(cursor, 0);
                      for (int code = 1; code <= 6; ++code) {
                        if (strcasecmp(engine.c_str(), kEngines[code]) == 0) result.engine = code;
                      }
                      // The server's own name for a MERGE table.
                      if (strcasecmp(engine.c_str(), "MRG_MyISAM") == 0) result.engine = kEngineMerge;
                    });
  if (!ok) return std::nullopt;

  std::string qualified = quoteIdentifier(database) + "." + quoteIdentifier(table);
  if (!connection.executeStatement("select * from " + qualified + " limit 0", kCursorPlain, 1, true, nullptr, nullptr,
                                   -1, -1, false) ||
      !connection.storeResult(kResultStored)) {
    return std::nullopt;
  }
  Cursor* cursor = connection.currentCursor();
  for (int i = 0; i < cursor->columnCount(); ++i) {
    if (const MYSQL_FIELD* field = cursor->field(i)) result.columns.push_back(describe(*field));
  }
  connection.releaseResult(false);
  if (!result.columns.empty() && strcasecmp(result.columns.front().name.c_str(), "RECNUM") == 0) result.recnumColumn = 0;

  const bool quotesLiterals = connection.isMariaDB() && connection.serverVersion() >= kMariaDbQuotedDefaults;
  // Columns the server hides from "select *" (INVISIBLE) are listed here too:
  // rows are matched to columns by name, and hidden ones are passed over.
  ok = eachRow(connection,
               "SELECT `COLUMN_NAME`, `COLLATION_NAME`, `COLUMN_DEFAULT`, `EXTRA`, `COLUMN_TYPE` "
               "FROM information_schema.`COLUMNS`" + inSchema,
               [&](const Cursor& c) {
                 std::string extra = text(c, 3);
                 // MySQL marks an expression default DEFAULT_GENERATED: that column is not computed.
                 std::string kind = extra;
                 if (std::size_t at = kind.find("DEFAULT_GENERATED"); at != std::string::npos) kind.erase(at, 17);
                 bool computed = containsNoCase(kind, "GENERATED") || containsNoCase(kind, "VIRTUAL") ||
                                 containsNoCase(kind, "PERSISTENT");
                 int position = result.columnNamed(text(c, 0));
                 if (position < 0) {
                   result.hiddenColumns.push_back({text(c, 0), computed, containsNoCase(extra, "ON UPDATE")});
                   return;
                 }
                 ColumnDescription& column = result.columns[static_cast<std::size_t>(position)];
                 column.collation = text(c, 1);
                 column.typeText = text(c, 4);
                 if (auto value = c.columnValue(2)) applyDefault(column, std::string(*value), extra, quotesLiterals);
                 column.computed = computed;
                 if (column.enumerated) column.members = memberList(text(c, 4));
                 column.changedByServerOnUpdate = containsNoCase(extra, "ON UPDATE");
               });
  if (!ok) return std::nullopt;

  // An index over a column "select *" does not show (an invisible column, or
  // an expression) cannot be used for finds: it is left out.
  std::vector<IndexDescription> indexes;
  std::vector<std::string> leftOut;
  ok = eachRow(connection, "show index from " + quoteIdentifier(table) + " from " + quoteIdentifier(database),
               [&](const Cursor& c) {
                 std::string name = text(c, 2);
                 auto index = std::find_if(indexes.begin(), indexes.end(),
                                           [&](const IndexDescription& i) { return i.name == name; });
                 if (index == indexes.end()) {
                   indexes.push_back({name, text(c, 1) == "0", {}, {}});
                   index = std::prev(indexes.end());
                 }
                 auto columnName = c.columnValue(4);
                 int position = columnName ? result.columnNamed(std::string(*columnName)) : -1;
                 if (position < 0 && std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end()) {
                   leftOut.push_back(name);
                   diag::traceLine(diag::kTraceOperation, "Index " + name + " of " + table,
                                   " left out: it covers a column the table's rows do not show");
                 }
                 index->columns.push_back(position);
                 index->descending.push_back(text(c, 5) == "D");
               });
  if (!ok) return std::nullopt;
  for (IndexDescription& index : indexes) {
    if (std::find(leftOut.begin(), leftOut.end(), index.name) != leftOut.end()) continue;
    if (index.name == "PRIMARY") result.primaryKey = static_cast<int>(result.indexes.size());
    result.indexes.push_back(std::move(index));
  }
  if (result.recnumColumn >= 0) {
    for (std::size_t i = 0; i < result.indexes.size(); ++i) {
      if (result.indexes[i].columns == std::vector<int>{result.recnumColumn}) result.recnumIndex = static_cast<int>(i);
    }
  }
  return result;
}

}  // namespace sqlengine
}  // namespace qlx
