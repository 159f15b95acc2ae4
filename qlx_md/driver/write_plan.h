// What a save writes, field by field: its value, NULL, the server's default
// or nothing, decided from the record buffer, the table's NULL setting, the
// FORCE_FIELDS_* switches and the column, before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/lob_set.h"
#include "model/table_file.h"
#include "sqlengine/sql_table.h"

namespace qlx {

// How one field takes part in the statement.
enum class Form {
  Value,      // its value is bound
  Null,       // bound as NULL
  Default,    // written as DEFAULT: the server's default goes in
  LeftOut,    // not in the statement; the server's default goes in
  ServerNull, // not in the statement of an insert; the column has no default and holds NULL
  Unchanged,  // not in the statement; the row keeps what it has
};

struct PlannedField {
  int field = 0;
  Form form = Form::Unchanged;
  std::string value;       // of Form::Value, unless it is the field's own
  bool ownValue = false;   // Form::Value of the buffer's value as it stands (not copied)
};

// The value a planned field is written with.
inline std::string_view valueOf(const TableFile& table, const PlannedField& planned) {
  if (planned.ownValue) return table.fields[static_cast<std::size_t>(planned.field)].value;
  return planned.value;
}

// What a save writes, decided before anything is sent.
struct WritePlan {
  std::vector<PlannedField> fields;
  bool recnumBound = false;  // RECNUM's own value is written (DF_FILE_PRESERVE_RECNUM)
  std::string recnumValue;
};

// The plan of an insert (`insert`) or an update of the buffer's record.
// Fields whose pending large-object write stands in for them go to `lobs`.
WritePlan planWrite(TableFile& table, bool insert, LobSet& lobs);

// The saved row's value of a written field: what was sent (an empty value
// of a nullable column went as NULL).
std::optional<std::string_view> sentValue(const TableFile& table, const PlannedField& planned);

// The SQL layer's description of the field's column.
inline const ColumnDescription& columnOf(const TableFile& table, const FieldDef& field) {
  return table.sqlTable->columns.at(static_cast<std::size_t>(field.nativeField));
}

}  // namespace qlx
