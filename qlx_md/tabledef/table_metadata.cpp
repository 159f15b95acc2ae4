#include "tabledef/table_metadata.h"

namespace qlx::tabledef {

bool loadTableMetadata(TableFile& table) {
  // Catalogue discovery needs a server session; until this build has one, a
  // deferred structure cannot be completed and the caller reports its error.
  (void)table;
  return false;
}

}  // namespace qlx::tabledef
