// The SQL layer's view of one open table: its columns and indexes as the
// server describes them, and the column values its cursors fetch into.
//
// Owned by the TableFile it belongs to (through the open-table registry of
// its connection, which holds a plain pointer to `row` while the table is
// open).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/column_binding.h"
#include "sqlengine/column_fetch_state.h"

namespace qlx {
namespace sqlengine {
class StaticCopy;
}

enum StorageEngine : int { kEngineUnknown = 0, kEngineMyIsam = 1, kEngineMerge = 2, kEngineIsam = 3, kEngineHeap = 4,
                           kEngineInnoDb = 5, kEngineBdb = 6 };

struct ColumnDescription {
  std::string name;
  int type = 0;  // the client library's type code; negated for a text large object
  long length = 0;
  int decimals = 0;
  bool nullable = true;
  bool autoIncrement = false;
  bool computed = false;
  bool changedByServerOnUpdate = false;  // ON UPDATE CURRENT_TIMESTAMP: every update sets it
  std::string defaultValue;  // character defaults quoted as 'text'
  bool hasDefault = false;
  bool defaultIsExpression = false;  // the default is an expression the server evaluates
  std::string collation;  // of a character column; empty for every other column
  std::string typeText;   // the type as the catalogue writes it ("int(11) unsigned")
  bool binary = false;      // a byte string (BINARY, VARBINARY, BLOB): values are bytes, not text
  bool enumerated = false;  // ENUM or SET: sorted by member position, compared as text
  bool memberSet = false;   // SET: a value's number is the bitmask of its members
  std::vector<std::string> members;  // of an ENUM or SET, in declared order (position 1 first)
};

struct IndexDescription {
  std::string name;
  bool unique = false;
  std::vector<int> columns;  // column positions in segment order
  std::vector<bool> descending;  // per segment: the server keeps it in descending order
};

struct WriteTriggers {
  bool beforeInsert = false;
  bool beforeUpdate = false;
};

struct SqlTable {
  std::string database;
  std::string table;
  int fileNumber = -1;
  int engine = kEngineUnknown;
  bool readLock = false;  // held for reading only: locked READ, and its finds take no row locks
  std::vector<ColumnDescription> columns;
  // Columns "select *" does not show (INVISIBLE): the driver reads and
  // writes none of them.
  struct HiddenColumn {
    std::string name;
    bool computed = false;                 // generated: the server fills it
    bool changedByServerOnUpdate = false;  // ON UPDATE CURRENT_TIMESTAMP
  };
  std::vector<HiddenColumn> hiddenColumns;
  std::vector<IndexDescription> indexes;
  int primaryKey = -1;    // position in `indexes` of the index named PRIMARY
  int recnumColumn = -1;  // the RECNUM column, -1 when the table has none
  int recnumIndex = -1;   // the index made of the RECNUM column alone
  sqlengine::BindingList row;
  std::map<int, sqlengine::BindingList> keyParameters;  // per DataFlex index: the values its finds bind
  sqlengine::BindingList writeValues;  // one entry per column: the values an insert or update binds
  sqlengine::BindingList writeKey;     // the identity of the row an update, delete or read-back addresses
  sqlengine::BindingList followUpKey;  // the record number a follow-up of an insert addresses
  // Per column set (its numbers as text): the values a read-back fetches, in
  // its select list's order. Its cursor's results stay bound to the entries.
  std::map<std::string, sqlengine::BindingList> readBack;
  std::shared_ptr<sqlengine::StaticCopy> staticCopy;     // the rows, while the table is in static mode
  std::optional<WriteTriggers> writeTriggers;            // asked of the server at the first save
  sqlengine::ColumnFetchState columnFetch;               // which columns the finds fetch

  int columnNamed(const std::string& name) const;  // compared without regard to case; -1 when none
};

}  // namespace qlx
