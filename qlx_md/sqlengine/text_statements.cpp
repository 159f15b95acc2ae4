#include "sqlengine/text_statements.h"

#include "diag/trace.h"

namespace qlx::sqlengine {

bool runTextStatement(ServerConnection& connection, const std::string& sql) {
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  // Never repeated on a new session: its literals were escaped for the SQL
  // mode of the session that was lost, which the new one may not share.
  bool ok = connection.executeStatement(sql, kCursorPlain, 1, false, nullptr, nullptr, -1, -1, false);
  if (ok) connection.releaseResult(false);
  return ok;
}

}  // namespace qlx::sqlengine
