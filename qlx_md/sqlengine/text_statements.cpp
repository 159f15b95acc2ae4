#include "sqlengine/text_statements.h"

#include "diag/trace.h"

namespace qlx::sqlengine {

bool runTextStatement(ServerConnection& connection, const std::string& sql) {
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  bool ok = connection.executeStatement(sql, kCursorPlain, 1, true, nullptr, nullptr, -1, -1, false);
  if (ok) connection.releaseResult(false);
  return ok;
}

}  // namespace qlx::sqlengine
