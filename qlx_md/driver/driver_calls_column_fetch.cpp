// Driver function calls that steer column fetching: the driver's switch and
// numbers, which fields the open table's finds fetch, and what its current
// row was read with.
#include <string>

#include "config/global_settings.h"
#include "diag/text_case.h"
#include "driver/driver_call.h"
#include "driver/error_numbers.h"
#include "driver/record_refresh.h"
#include "driver/server_entry.h"
#include "icf/column_fetching.h"
#include "model/table_file.h"
#include "sqlengine/sql_table.h"

namespace qlx {
namespace {

// The field a call names by number, or null after reporting 77.
const FieldDef* namedField(DriverCall& call, std::optional<long long> number) {
  if (!number || *number < 1 || *number > call.table->numFields()) {
    failCall(kErrBadIndexNumber);
    return nullptr;
  }
  return &call.table->fields[static_cast<std::size_t>(*number)];
}

// 7: the field is fetched by every find ("TRUE") or by none ("FALSE").
std::int64_t markField(DriverCall& call) {
  std::string text = call.text1Value();
  bool fetched = sameText(text, "TRUE");
  if (!fetched && !sameText(text, "FALSE")) return failCall(kErrWrongDriver);
  const FieldDef* field = namedField(call, call.number);
  if (field == nullptr) return -1;
  TableFile& table = *call.table;
  if (field->nativeField < 0) return 0;
  columnFetchingActs(table);
  icf::markColumn(table.sqlTable->columnFetch, field->nativeField, fetched);
  // The next find executes afresh, with the new selection.
  if (sqlengine::ServerConnection* connection = connectionOf(table)) {
    connection->releaseTableCursors(table.sqlTable->fileNumber, false);
  }
  return 0;
}

// 35: whether a field finds are told not to fetch is read from the server instead of failing.
std::int64_t readUnfetched(DriverCall& call) {
  config::driverSettings().icfReadsUnfetched = call.number == 1;
  return 0;
}

bool fetchedByLastFind(const TableFile& table, const FieldDef& field) {
  if (table.recordState == kRecordInactive || field.nativeField < 0) return false;
  return table.fetchedColumns.size() == 0 || table.fetchedColumns.has(field.nativeField);
}

bool markedForFetching(TableFile& table, const FieldDef& field) {
  if (field.nativeField < 0) return false;
  if (!columnFetchingActs(table)) return true;
  return table.sqlTable->columnFetch.selection.has(field.nativeField);
}

// 87: the driver's switch, checkpoint and column life; and for the open
// table, what a field's column was and will be fetched with.
std::int64_t columnFetchControl(DriverCall& call) {
  std::optional<long long> value = wholeNumber(call.text1Value());
  switch (call.number) {
    case 0: icf::setEnabled(call.text1Value() != "0"); return 0;
    case 1: return icf::enabled() ? 1 : 0;
    case 2:
      if (value) icf::setCheckPoint(*value);
      return 0;
    case 3: return icf::checkPoint();
    case 4:
      if (value) icf::setColumnLife(*value);
      return 0;
    case 5: return icf::columnLife();
    case 6:
    case 7:
    case 8: break;
    default: return failCall(kErrAttributeUnsupported);
  }
  if (call.table == nullptr) return failCall(kErrBadFileHandle);
  if (call.number == 8) return call.table->recordState != kRecordInactive ? 1 : 0;
  const FieldDef* field = namedField(call, value);
  if (field == nullptr) return -1;
  if (call.number == 6) return fetchedByLastFind(*call.table, *field) ? 1 : 0;
  return markedForFetching(*call.table, *field) ? 1 : 0;
}

const DriverRowEntry kRows[] = {
    {7, RowNeeds::table, markField},
    {35, RowNeeds::nothing, readUnfetched},
    {87, RowNeeds::tableIfOpen, columnFetchControl},
};

}  // namespace

std::span<const DriverRowEntry> columnFetchRows() { return kRows; }

}  // namespace qlx
