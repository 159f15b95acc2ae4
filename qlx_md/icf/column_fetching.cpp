/*
 * Narrows each find of a table to the columns its application reads. It keeps one slot per index
 * and find direction, which counts finds and stamps each column with the count at which it was
 * last read. prepare sizes the state, and addReference runs before every find: it credits the
 * reads that noteRead noted since the previous find to that find's slot, counts the new find,
 * judges the columns at the checkpoint and then builds the current selection. selectAllColumns and
 * resetColumnsCount serve the refresh that follows a read of a column the row was not fetched
 * with, and markColumn adds per-column overrides that every selection applies. The switch, the
 * checkpoint and the column life live in the driver's settings, which all tables share.
 */
#include "icf/column_fetching.h"

#include <string>

#include "config/global_settings.h"
#include "diag/trace.h"
#include "sqlengine/find_statement.h"

namespace qlx::icf {
namespace {

using sqlengine::ColumnFetchIndex;
using sqlengine::ColumnFetchSlot;

// FIRST and LAST map onto these slots; any other accepted mode uses its own value as its slot
// number.
constexpr int kSlotLT = 0;
constexpr int kSlotGT = 4;

// Both the column-fetching trace and trace level 0 must be on; callers test this before building
// trace text they would otherwise throw away.
bool tracing() { return diag::traceIcf() && diag::traceEnabled(0); }

// FIRST reads forwards like GT and LAST backwards like LT: they share those slots.
int slotOf(int mode) {
  switch (mode) {
    case sqlengine::kModeFirst: return kSlotGT;
    case sqlengine::kModeLast: return kSlotLT;
    // Any other mode outside LT to GT gives -1, and addReference then ignores that find.
    default: return mode >= sqlengine::kModeLT && mode <= sqlengine::kModeGT ? mode : -1;
  }
}

std::string findText(int mode, int index, int fileHandle) {
  return std::string("- Find ") + sqlengine::findModeName(mode) + " BY Index." + std::to_string(index) +
         " FileHandle: " + std::to_string(fileHandle);
}

// A findCount of -1 marks a slot no find has used since, so its next find starts from the key
// columns alone; a lastIndex of -1 makes lastSlot report no previous find.
void resetSlots(ColumnFetchState& state) {
  for (ColumnFetchIndex& index : state.indexes) {
    for (ColumnFetchSlot& slot : index.slots) {
      slot.findCount = -1;
      slot.lastUse.assign(state.columnCount, 0);
      slot.selection = index.keyColumns;
    }
  }
  state.referenced = ColumnSet(state.columnCount);
  state.allReferenced = ColumnSet(state.columnCount);
  state.lastIndex = -1;
  state.lastClass = -1;
  state.checkpointReached = false;
}

ColumnFetchSlot* lastSlot(ColumnFetchState& state) {
  // lastClass is read only with a valid lastIndex, and addReference sets the two together.
  if (state.lastIndex < 0 || static_cast<std::size_t>(state.lastIndex) >= state.indexes.size()) return nullptr;
  return &state.indexes[static_cast<std::size_t>(state.lastIndex)].slots[static_cast<std::size_t>(state.lastClass)];
}

// The columns read since the last find count as read at `count`.
void recordUse(ColumnFetchState& state, ColumnFetchSlot& slot) {
  const std::vector<std::uint8_t>& bytes = state.referenced.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // bits &= bits - 1 clears the lowest set bit and __builtin_ctz gives its position: byte 1
    // holding 0b00000101 yields columns 8 and 10. bits is never 0 inside the loop, where ctz would
    // be undefined.
    for (unsigned bits = bytes[i]; bits != 0; bits &= bits - 1) {
      std::size_t column = i * 8 + static_cast<std::size_t>(__builtin_ctz(bits));
      // Columns beyond the slot's stamp table are skipped.
      if (column < slot.lastUse.size()) slot.lastUse[column] = slot.findCount;
    }
  }
}

// The slot's selection with the function-call marks becomes the current one:
// a marked column always comes, an excluded one never, unless the find needs
// it for its key. In place: every find comes here.
void selectForFind(ColumnFetchState& state, const ColumnFetchIndex& index, const ColumnFetchSlot& slot) {
  state.selection = slot.selection;
  state.selection.addAll(state.alwaysFetched);
  // Nothing is marked never fetched, so the column loop is skipped.
  if (state.neverFetched.none()) return;
  for (std::size_t c = 0; c < state.columnCount; ++c) {
    int column = static_cast<int>(c);
    if (state.neverFetched.has(column) && !index.keyColumns.has(column)) state.selection.remove(column);
  }
}

// At a checkpoint every column is judged again: key columns stay, a column
// read within the column life stays, every other one drops out.
void judgeColumns(ColumnFetchState& state, const ColumnFetchIndex& index, ColumnFetchSlot& slot) {
  std::int64_t life = columnLife();
  ColumnSet kept = index.keyColumns;
  for (std::size_t c = 0; c < state.columnCount; ++c) {
    int column = static_cast<int>(c);
    // A stamp of 0 means never read. Example: with a life of 5 at find 11, a column stamped 7
    // stays (11 - 7 = 4) and one stamped 6 drops (5 is not below 5).
    bool recent = slot.lastUse[c] > 0 && slot.findCount - slot.lastUse[c] < life;
    if (index.keyColumns.has(column) || recent) {
      kept.add(column);
      // Kept columns restart as read at find 1 and the count below restarts at 1, so the next
      // checkpoint again lies checkPoint() finds away.
      slot.lastUse[c] = 1;
    } else {
      slot.lastUse[c] = 0;
    }
  }
  slot.selection = kept;
  slot.findCount = 1;
}

}  // namespace

void trace(std::string_view text) {
  if (tracing()) diag::traceLine(0, "ICF --> ", text);
}

void prepare(ColumnFetchState& state, std::size_t columns, std::vector<ColumnSet> keyColumns, int fileHandle,
             bool refreshable) {
  state.columnCount = columns;
  state.fileHandle = fileHandle;
  state.refreshable = refreshable;
  // One index entry per key set, so addReference rejects any index at or beyond keyColumns.size().
  state.indexes.assign(keyColumns.size(), ColumnFetchIndex{});
  for (std::size_t i = 0; i < keyColumns.size(); ++i) state.indexes[i].keyColumns = std::move(keyColumns[i]);
  state.selection = ColumnSet(columns);
  // Until the first find, the current selection holds every column.
  state.selection.fill();
  state.alwaysFetched = ColumnSet(columns);
  state.neverFetched = ColumnSet(columns);
  resetSlots(state);
  state.on = true;
  state.suspended = false;
  state.prepared = true;
}

bool acts(const ColumnFetchState& state) {
  // enabled() is the driver-wide switch; the other flags belong to this table.
  return state.prepared && state.refreshable && state.on && !state.suspended && enabled();
}

bool applySwitches(ColumnFetchState& state, bool on, bool suspended) {
  // Only the combined activity counts: turning off a table that is already suspended changes the
  // flags but returns false and resets nothing.
  bool wasActive = state.on && !state.suspended;
  bool active = on && !suspended;
  state.on = on;
  state.suspended = suspended;
  if (wasActive == active) return false;
  if (active) {
    // Turning on forgets all counts and stamps.
    resetSlots(state);
    trace("Enabled - FileHandle: " + std::to_string(state.fileHandle));
  } else {
    // Turning off widens the current selection to every column, so finds fetch whole rows.
    state.selection.fill();
    trace("Disabled - FileHandle: " + std::to_string(state.fileHandle));
  }
  return true;
}

bool addReference(ColumnFetchState& state, int index, int mode) {
  // An unknown index leaves the state untouched.
  if (index < 0 || static_cast<std::size_t>(index) >= state.indexes.size()) return false;
  ColumnFetchIndex& fetchIndex = state.indexes[static_cast<std::size_t>(index)];
  if (mode == sqlengine::kModeRefresh) {
    // A refresh reads what was read since the find, and what it needs to find the row.
    state.selection = state.referenced;
    state.selection.addAll(fetchIndex.keyColumns);
    // A refresh counts no find, touches no slot and never reports a checkpoint.
    return false;
  }
  int slotClass = slotOf(mode);
  if (slotClass < 0) return false;
  bool traced = tracing();
  if (ColumnFetchSlot* previous = lastSlot(state)) {
    if (traced) trace("SetRefColsLastFind \t" + findText(mode, index, state.fileHandle));
    // Reads since the previous find are credited to that find's slot at its own count, before this
    // find's count moves on.
    recordUse(state, *previous);
  }
  if (traced) trace("AddReference \t\t" + findText(mode, index, state.fileHandle));
  ColumnFetchSlot& slot = fetchIndex.slots[static_cast<std::size_t>(slotClass)];
  bool checkpoint = false;
  // This is the slot's first find since a reset: it fetches the key columns only and forgets the
  // reads noted so far.
  if (slot.findCount == -1) {
    slot.findCount = 1;
    trace("SelectKeyColumnsOnly");
    state.referenced.clear();
    slot.lastUse.assign(state.columnCount, 0);
    slot.selection = fetchIndex.keyColumns;
  } else {
    ++slot.findCount;
    // Example: with checkPoint() at 10, the slot's eleventh find reaches the checkpoint, and
    // judgeColumns then restarts its count at 1.
    checkpoint = checkPoint() < slot.findCount;
    if (checkpoint) trace("CheckpointIntervalReached");
  }
  if (traced) trace("FindCount: " + std::to_string(slot.findCount));
  if (checkpoint) {
    judgeColumns(state, fetchIndex, slot);
  } else if (index != state.lastIndex) {
    recordUse(state, slot);
  }
  state.lastIndex = index;
  state.lastClass = slotClass;
  state.checkpointReached = checkpoint;
  // The current selection is rebuilt last, from the slot as updated above.
  selectForFind(state, fetchIndex, slot);
  return checkpoint;
}

void noteRead(ColumnFetchState& state, int column) {
  state.referenced.add(column);
  state.allReferenced.add(column);
}

void selectAllColumns(ColumnFetchState& state, bool force) {
  ColumnFetchSlot* slot = lastSlot(state);
  // Without a previous find there is no slot to widen.
  if (slot == nullptr) return;
  if (tracing()) trace("SelectAllColumns \t" + findText(sqlengine::kModeRefresh, state.lastIndex, state.fileHandle));
  if (force) {
    // The widening is stored in the slot, so later finds in that slot select these columns too.
    slot->selection.fill();
  } else {
    slot->selection.addAll(state.allReferenced);
  }
  recordUse(state, *slot);
}

void resetColumnsCount(ColumnFetchState& state, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= state.indexes.size()) return;
  trace(std::string("ResetColumnsCount \t- Find ") + "REFRESH" + " BY Index." + std::to_string(index));
  // This replaces the columns read since the find rather than adding to them.
  state.referenced = state.indexes[static_cast<std::size_t>(index)].keyColumns;
}

void markColumn(ColumnFetchState& state, int column, bool fetched) {
  if (fetched) {
    state.alwaysFetched.add(column);
    state.neverFetched.remove(column);
    // The current selection changes at once, not only from the next find; the two mark sets never
    // hold the same column.
    state.selection.add(column);
  } else {
    state.neverFetched.add(column);
    state.alwaysFetched.remove(column);
    state.selection.remove(column);
  }
}

void setEnabled(bool on) {
  config::driverSettings().icfEnabled = on;
  if (!on) trace("Disabled!");
}
bool enabled() { return config::driverSettings().icfEnabled; }

namespace {
// A number of finds as a setting: below 1 ignored (false), above the int range capped.
bool setFinds(int& setting, long long finds) {
  if (finds < 1) return false;
  // Example: 5000000000 is stored as 2147483647, while 0 or -3 leave the setting as it was.
  setting = finds > INT32_MAX ? INT32_MAX : static_cast<int>(finds);
  return true;
}
}  // namespace

void setCheckPoint(long long finds) {
  // The trace line is written only when the value was stored.
  if (setFinds(config::driverSettings().icfCheckPoint, finds))
    trace("CheckPointInterval: " + std::to_string(checkPoint()));
}
int checkPoint() { return config::driverSettings().icfCheckPoint; }

void setColumnLife(long long finds) {
  if (setFinds(config::driverSettings().icfColumnLife, finds)) trace("ColumnLifeTime: " + std::to_string(columnLife()));
}
int columnLife() { return config::driverSettings().icfColumnLife; }

}  // namespace qlx::icf
