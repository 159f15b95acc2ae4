/*
 * Steps a reader through stored result sets; nextRow_ counts rows handed out of the current set,
 * so the current row sits at nextRow_ - 1, and zero means none yet.
 */
#include "sqlengine/stored_results.h"

namespace qlx::sqlengine {

const StoredRow* StoredResultReader::currentRow() const {
  const StoredResult* set = currentSet();
  if (set == nullptr || nextRow_ == 0 || nextRow_ > set->rows.size()) return nullptr;
  return &set->rows[nextRow_ - 1];
}

bool StoredResultReader::nextRow() {
  const StoredResult* set = currentSet();
  if (set == nullptr || nextRow_ > set->rows.size()) return false;
  ++nextRow_;
  return nextRow_ <= set->rows.size();
}

StoredResultReader::Move StoredResultReader::nextSet() {
  // Never passes sets.size(), so later calls keep giving the same answer.
  if (set_ < results_.sets.size()) ++set_;
  nextRow_ = 0;
  if (set_ < results_.sets.size()) return Move::moved;
  return results_.laterFailure ? Move::failed : Move::noMoreSets;
}

}  // namespace qlx::sqlengine
