// Table statements: CREATE TABLE for a new definition, and the statements
// that take an existing table from one definition to another.
//
// A restructure is one ALTER TABLE (columns, inverse-key columns, indexes),
// so the server copies the table once and a failure leaves it as it was.
// The data it needs adjusted first (NULLs of a column that becomes NOT NULL)
// comes as UPDATEs to run before it.
#pragma once

#include <string>
#include <vector>

#include "model/table_file.h"
#include "sqlengine/ddl_columns.h"

namespace qlx::sqlengine {

// `database`.`table`.
std::string qualifiedTableName(const std::string& database, const std::string& table);

// Whether the field is a column of the table (not an overlap, not removed).
bool hasColumn(const FieldDef& field);

// The index's server name: its stored name, else "<table>_INDEXnn",
// letter-cased.
std::string indexName(const TableFile& table, int index, int letterCasing);

// The column list of an index: a descending segment as "col DESC" where the
// server keeps it, else through its descending inverse key; a
// case-insensitive segment through its upper-case inverse key when it has one.
std::string segmentList(const TableFile& table, int index, const DdlSettings& settings);

// Completes a definition before its DDL: RECNUM becomes the identity column;
// a field in an index becomes NOT NULL; a NOT NULL field without default
// gets one. `before` is the table's current definition (null for a new
// table): a field that was NOT NULL there already keeps its default as is.
void completeDefinition(TableFile& table, const TableFile* before);

// CREATE TABLE with every column, the primary key, the unique keys and,
// with `foreignKeys`, the new foreign keys.
std::string createTableStatement(const TableFile& table, const DdlSettings& settings, bool foreignKeys = true);

// New inverse columns need their values before a unique index over them can
// be built, so they come first and alone (undone by `dropInverseColumns`
// when what follows fails); then the fill; then the one ALTER with
// everything else.
struct RestructurePlan {
  std::vector<std::string> progress;     // what the ALTER does, one message per column and index
  std::vector<std::string> adjustments;  // run first, each on its own
  std::string addInverseColumns;         // empty when no inverse column is new
  std::string dropInverseColumns;        // takes the new inverse columns away again
  std::vector<int> fieldsToFill;         // fields (of `after`) whose inverse columns need values
  std::string alter;                     // empty when the server table stays as it is
  std::vector<int> fieldsToRefill;       // changed by the ALTER: their inverse values again after it
};

// What takes the table from `before` to `after` (a working copy of it, with
// the same field numbers; fields past before's are new). A foreign key whose
// delete action changed gets its new name in `after`. Throws DdlRefused.
RestructurePlan restructurePlan(const TableFile& before, TableFile& after, const DdlSettings& settings);

}  // namespace qlx::sqlengine
