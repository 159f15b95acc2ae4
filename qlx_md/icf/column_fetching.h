// Column fetching: finds select only the columns the application reads.
//
// For every index and direction of find a table counts its finds and
// remembers, per column, at which find the application last read it. A find
// selects the index's key columns plus the columns read recently enough; a
// read of a column the current row was not fetched with re-reads the row
// with more columns (the refresh, driver/record_refresh.h). Every few finds
// (the checkpoint) columns unread for longer than the column life drop out.
//
// Everything here works on one handle's state (SqlTable::columnFetch), on the
// host's thread, and writes the "ICF --> " trace lines when asked for.
#pragma once

#include <string_view>
#include <vector>

#include "model/column_set.h"
#include "sqlengine/column_fetch_state.h"

namespace qlx::icf {

using sqlengine::ColumnFetchState;

// Sets the state up for a table of `columns` columns whose index n needs
// `keyColumns[n]`. A table that cannot be refreshed never narrows its finds.
void prepare(ColumnFetchState& state, std::size_t columns, std::vector<ColumnSet> keyColumns, int fileHandle,
             bool refreshable);

// Whether finds of the table are narrowed now: the driver's switch, the
// table's, and neither static mode nor a missing row identity against it.
bool acts(const ColumnFetchState& state);

// Applies the table's switch (`on`) and static mode (`suspended`); switching
// on starts every slot afresh. True when the state changed.
bool applySwitches(ColumnFetchState& state, bool on, bool suspended);

// Before a find on `index` in `mode` (a find statement mode, FIRST and LAST
// included): counts it and makes its slot's selection the current one.
// Returns whether the checkpoint was reached.
bool addReference(ColumnFetchState& state, int index, int mode);

// The application read `column` (nothing for a field without one).
void noteRead(ColumnFetchState& state, int column);

// A refresh for an application's read: the last find's slot selects every
// column read at any time (`force`: every column), and those read since the
// find count as read at this find.
void selectAllColumns(ColumnFetchState& state, bool force);

// A refresh by `index` starts the columns read anew from that index's key.
void resetColumnsCount(ColumnFetchState& state, int index);

// Function calls: a field's column marked for every find, or for none.
void markColumn(ColumnFetchState& state, int column, bool fetched);

// The driver's switch and numbers (changed by function calls); a checkpoint
// or column life below 1 is ignored.
void setEnabled(bool enabled);
bool enabled();
void setCheckPoint(long long finds);
int checkPoint();
void setColumnLife(long long finds);
int columnLife();

// Writes "ICF --> " + text when the column-fetching trace is on.
void trace(std::string_view text);

}  // namespace qlx::icf
