/*
 * Chooses the placeholder a parameter takes. BIT goes through the binary-to-number conversion
 * whether compared or stored, and a FLOAT comparison casts to FLOAT only on servers whose version
 * number reaches the threshold for MariaDB or MySQL. Every other case is a bare marker.
 */
#include "sqlengine/value_markers.h"

#include <mysql.h>

namespace qlx::sqlengine {

namespace {
constexpr const char* kBitFromText = "CAST(CONV(?, 2, 10) AS UNSIGNED)";
}

const char* comparisonMarker(const ServerConnection& connection, const ColumnDescription& column) {
  if (column.type == MYSQL_TYPE_BIT) return kBitFromText;
  if (column.type == MYSQL_TYPE_FLOAT) {
    bool castsToFloat = connection.isMariaDB() ? connection.serverVersion() >= 10040500
                                               : connection.serverVersion() >= 8001700;
    if (castsToFloat) return "CAST(? AS FLOAT)";
  }
  return "?";
}

const char* storedValueMarker(const ColumnDescription& column) {
  return column.type == MYSQL_TYPE_BIT ? kBitFromText : "?";
}

}  // namespace qlx::sqlengine
