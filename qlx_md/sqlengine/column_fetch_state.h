// What a table's finds fetch when column fetching narrows them: per index
// and direction of find, how often it ran and when the application last read
// each column, and the columns the next find selects.
//
// Plain data kept in the table's SqlTable (one per open handle); the rules
// that change it are the column-fetching layer's (icf/column_fetching.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/column_set.h"

namespace qlx::sqlengine {

// One direction class of finds on one index: 0 LT, 1 LE, 2 EQ, 3 GE, 4 GT.
struct ColumnFetchSlot {
  std::int64_t findCount = -1;        // -1: no find of this slot yet
  std::vector<std::int64_t> lastUse;  // per column: the find count at which the application last read it
  ColumnSet selection;                // the columns this slot's finds fetch
};

struct ColumnFetchIndex {
  ColumnSet keyColumns;  // what every find on the index needs: its key, inverse keys and the row identity
  std::array<ColumnFetchSlot, 5> slots;
};

struct ColumnFetchState {
  bool prepared = false;     // set up for the table's columns and indexes
  bool refreshable = false;  // the row identity names exactly one row: a row can be read again
  bool on = false;           // the table's switch as last applied
  bool suspended = false;    // off while the table is in static mode
  int fileHandle = 0;
  std::size_t columnCount = 0;
  ColumnSet referenced;                   // read by the application since the last find
  ColumnSet allReferenced;                // read by the application at any time
  ColumnSet selection;                    // what the next find fetches
  ColumnSet alwaysFetched;                // marked for every find
  ColumnSet neverFetched;                 // marked for no find
  std::vector<ColumnFetchIndex> indexes;  // by index number
  int lastIndex = -1;                     // the slot of the last find (-1 none)
  int lastClass = -1;
  bool checkpointReached = false;
};

}  // namespace qlx::sqlengine
