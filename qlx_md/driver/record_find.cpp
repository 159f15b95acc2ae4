#include "driver/record_find.h"

#include "driver/not_available.h"

namespace qlx {

void findRecord(TableFile& table, int index, int mode) {
  table.lastFind.index = index;
  table.lastFind.mode = mode;
  // Finding needs the server session and the find statements, which this build does not have yet.
  reportNotAvailable("Record find");
}

}  // namespace qlx
