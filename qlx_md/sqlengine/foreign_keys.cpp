/*
 * Reads a table's foreign keys from information_schema and writes the ALTER TABLE parts that
 * change them. Each catalogue query runs through eachParameterisedRow, which binds its values as
 * positional parameters and visits each stored row. readForeignKeys groups rows into one
 * SqlRelation per constraint name. foreignKeyChanges compares a before list with an after list,
 * emits DROP and ADD clauses, and renames in place each key whose delete rule changed.
 */
#include "sqlengine/foreign_keys.h"

#include <strings.h>

#include "sqlengine/column_binding.h"
#include "sqlengine/cursor.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"

namespace qlx::sqlengine {
namespace {

// The rows are ordered by constraint name, then column position, so each constraint's rows are
// adjacent and in key order, as readForeignKeys needs. It takes four values, and only keys whose
// parent is in the table's own schema match.
constexpr const char kForeignKeyQuery[] =
    "SELECT tc.CONSTRAINT_NAME, kcu.ORDINAL_POSITION, kcu.COLUMN_NAME AS `FK Column`, "
    "kcu.REFERENCED_TABLE_SCHEMA AS `Schema`, kcu.REFERENCED_TABLE_NAME AS `Parent`, "
    "kcu.REFERENCED_COLUMN_NAME AS `PK Column`, rc.DELETE_RULE "
    "FROM information_schema.TABLE_CONSTRAINTS tc "
    "JOIN information_schema.KEY_COLUMN_USAGE kcu ON kcu.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA "
    "AND kcu.CONSTRAINT_NAME = tc.CONSTRAINT_NAME AND kcu.TABLE_NAME = tc.TABLE_NAME "
    "JOIN information_schema.REFERENTIAL_CONSTRAINTS rc ON rc.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA "
    "AND rc.CONSTRAINT_NAME = tc.CONSTRAINT_NAME AND rc.TABLE_NAME = tc.TABLE_NAME "
    "WHERE tc.CONSTRAINT_TYPE = 'FOREIGN KEY' AND tc.TABLE_SCHEMA = ? AND tc.TABLE_NAME = ? "
    "AND kcu.REFERENCED_TABLE_SCHEMA = ? AND kcu.TABLE_NAME = ? "
    "ORDER BY tc.CONSTRAINT_NAME, kcu.ORDINAL_POSITION";

int deleteActionCode(const std::string& rule) {
  // CASCADE, SET NULL and RESTRICT map to 1, 2 and 4; any other rule, NO ACTION included, maps to
  // 0.
  if (strcasecmp(rule.c_str(), "CASCADE") == 0) return 1;
  if (strcasecmp(rule.c_str(), "SET NULL") == 0) return 2;
  if (strcasecmp(rule.c_str(), "RESTRICT") == 0) return 4;
  return 0;
}

const char* deleteActionText(int code) {
  // This is the inverse of deleteActionCode; 0 and any unknown code both give NO ACTION.
  switch (code) {
    case 1:
      return " ON DELETE CASCADE";
    case 2:
      return " ON DELETE SET NULL";
    case 4:
      return " ON DELETE RESTRICT";
    default:
      return " ON DELETE NO ACTION";
  }
}

std::string columnList(const std::vector<std::string>& columns) {
  // Each name is quoted and joined with ", "; an empty vector gives "".
  std::string list;
  for (const std::string& column : columns) {
    if (!list.empty()) list += ", ";
    list += quoteIdentifier(column);
  }
  return list;
}

const SqlRelation* named(const std::vector<SqlRelation>& relations, const std::string& name) {
  // The match ignores case and takes the first hit; the result is null when no relation has the
  // name.
  for (const SqlRelation& relation : relations) {
    if (strcasecmp(relation.name.c_str(), name.c_str()) == 0) return &relation;
  }
  return nullptr;
}

// Runs a prepared catalogue query with the values as its parameters and
// hands each row's cursor to `row`; false, with the connection's error, when it fails.
template <typename RowFunction>
bool eachParameterisedRow(ServerConnection& connection, const char* sql, std::initializer_list<std::string> values,
                          RowFunction row) {
  BindingList parameters;
  int position = 0;
  // The parameters are named p0, p1, … and numbered in the list's order, which is the order of the
  // "?" marks in the query.
  for (const std::string& value : values) {
    ColumnBinding& parameter = parameters.add("p" + std::to_string(position));
    parameter.setValue(value);
    parameter.valueKind = kKindParameter;
    parameter.statementPosition = position++;
  }
  // The rows are walked only when the statement executed.
  return connection.executeStatement(sql, kCursorGenericParamAlt, 0, true, &parameters, nullptr, -1, -1, false) &&
         eachStoredRow(connection, row);
}

}  // namespace

std::optional<std::vector<SqlRelation>> readForeignKeys(ServerConnection& connection, const std::string& schema,
                                                        const std::string& table) {
  std::vector<SqlRelation> relations;
  bool ok =
      eachParameterisedRow(connection, kForeignKeyQuery, {schema, table, schema, table}, [&](const Cursor& cursor) {
        // A NULL column reads as "".
        auto text = [&](int column) { return std::string(cursor.columnValue(column).value_or("")); };
        std::string name = text(0);
        // A new relation starts whenever the constraint name changes, which relies on the query's
        // ORDER BY. Parent and delete rule come from the constraint's first row.
        if (relations.empty() || relations.back().name != name) {
          SqlRelation relation;
          relation.name = name;
          relation.parentSchema = text(3);
          relation.parentTable = text(4);
          relation.deleteAction = deleteActionCode(text(6));
          relations.push_back(std::move(relation));
        }
        relations.back().columns.push_back(text(2));
        relations.back().parentColumns.push_back(text(5));
      });
  // Failure gives nothing rather than a partial list, so a table without keys (an empty list)
  // stays distinct from an error.
  if (!ok) return std::nullopt;
  return relations;
}

std::optional<bool> isReferencedByOthers(ServerConnection& connection, const std::string& schema,
                                         const std::string& table) {
  // This counts constraints that reference the table, leaving out those defined on the table
  // itself, so a self-reference alone gives false.
  static const char kQuery[] =
      "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE UNIQUE_CONSTRAINT_SCHEMA = ? "
      "AND REFERENCED_TABLE_NAME = ? AND NOT (CONSTRAINT_SCHEMA = ? AND TABLE_NAME = ?)";
  bool referenced = false;
  if (!eachParameterisedRow(connection, kQuery, {schema, table, schema, table},
                            [&](const Cursor& cursor) { referenced = cursor.columnValue(0).value_or("0") != "0"; })) {
    return std::nullopt;
  }
  return referenced;
}

// For example, name fk_a, column a, parent s.p (id) and code 1 give CONSTRAINT fk_a FOREIGN KEY
// (a) REFERENCES s.p (id) ON DELETE CASCADE, with each name quoted.
std::string foreignKeyClause(const SqlRelation& relation) {
  return "CONSTRAINT " + quoteIdentifier(relation.name) + " FOREIGN KEY (" + columnList(relation.columns) +
         ") REFERENCES " + quoteIdentifier(relation.parentSchema) + "." + quoteIdentifier(relation.parentTable) + " (" +
         columnList(relation.parentColumns) + ")" + deleteActionText(relation.deleteAction);
}

std::vector<std::string> foreignKeyChanges(const std::vector<SqlRelation>& before, std::vector<SqlRelation>& after) {
  std::vector<std::string> parts;
  for (SqlRelation& relation : after) {
    const SqlRelation* old = named(before, relation.name);
    // A key counts as changed only when its delete rule text differs; columns and parent are not
    // compared. Codes that both read NO ACTION are not a change.
    bool onServer = old != nullptr && old->state == kRelationOnServer;
    bool changed = onServer && relation.state != kRelationRemoved &&
                   deleteActionText(old->deleteAction) != std::string(deleteActionText(relation.deleteAction));
    // Only names in after are walked, so a relation missing from after yields no clause.
    if (onServer && (relation.state == kRelationRemoved || changed)) {
      parts.push_back("DROP FOREIGN KEY " + quoteIdentifier(relation.name));
    }
    if (changed) {
      // The name without a "_<number>" ending, then the first number no key has.
      std::string base = relation.name;
      // A trailing "_" plus digits is cut: "fk_order_3" gives base "fk_order". "fk_order_x" and
      // "fk_" keep the whole name.
      std::size_t underscore = base.find_last_of('_');
      if (underscore != std::string::npos && underscore + 1 < base.size() &&
          base.find_first_not_of("0123456789", underscore + 1) == std::string::npos) {
        base.resize(underscore);
      }
      // Numbering starts at 2 and takes the first name absent from both lists, so the re-added key
      // never reuses the dropped key's name or another key's.
      for (int number = 2;; ++number) {
        std::string name = base + "_" + std::to_string(number);
        if (named(before, name) == nullptr && named(after, name) == nullptr) {
          relation.name = name;
          break;
        }
      }
    }
    // New keys not on the server are added, and changed ones are re-added under their new name.
    // Unchanged keys on the server produce nothing.
    if ((relation.state == kRelationNew && !onServer) || changed) parts.push_back("ADD " + foreignKeyClause(relation));
  }
  return parts;
}

}  // namespace qlx::sqlengine
