/*
 * Gathers, for one save, the numbers of the fields with a pending large-object write, and runs
 * those writes once the row is written. collect is called per field while the row's statement is
 * built; run applies the writes in the order collect took them.
 */
#include "driver/lob_set.h"

#include "diag/trace.h"

namespace qlx {

bool LobSet::collect(TableFile& table, int number) {
  FieldDef& field = table.fields[static_cast<std::size_t>(number)];
  PendingLob* write = field.pendingLob.get();
  if (write == nullptr) return false;
  fields_.push_back(number);
  if (write->replacesRowValue()) return true;
  // Emptied with the row, then written by the pending operation.
  field.value.clear();
  field.changed = 1;
  field.assigned = 0;
  return false;
}

void LobSet::run(TableFile& table) {
  if (fields_.empty()) return;
  diag::traceLine(diag::kTraceOperation, "Transact LOBs Begin");
  for (int number : fields_) {
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (PendingLob* write = field.pendingLob.get()) write->apply(table, number);
    // Released whether or not it ran, so a field is never written twice.
    field.pendingLob.reset();
  }
  fields_.clear();
  diag::traceLine(diag::kTraceOperation, "Transact LOBs End");
}

}  // namespace qlx
