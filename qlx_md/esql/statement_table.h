// The process-wide table of embedded-SQL statements, addressed by number.
//
// Position 0 never holds a statement; a closed statement leaves its position
// empty and the next open takes the lowest empty one. Used from the host's
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "esql/esql_statement.h"

namespace qlx::esql {

class StatementTable {
 public:
  // A new statement with these names; its number.
  int open(std::string server, std::string database);
  // Null for 0, a number beyond the table, or an empty position.
  EsqlStatement* find(int number);
  void close(int number);
  // Closes every statement (the driver is de-initialised).
  void clear();

 private:
  std::vector<std::unique_ptr<EsqlStatement>> statements_;
};

StatementTable& statementTable();
// Frees the table at the library's unload, after de-initialisation closed
// the statements with their sessions.
void releaseStatementTable();

}  // namespace qlx::esql
