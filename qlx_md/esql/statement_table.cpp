#include "esql/statement_table.h"

#include <algorithm>

namespace qlx::esql {

int StatementTable::open(std::string server, std::string database) {
  if (statements_.empty()) statements_.emplace_back();  // position 0 stays empty
  auto free = std::find(statements_.begin() + 1, statements_.end(), nullptr);
  if (free == statements_.end()) free = statements_.insert(statements_.end(), nullptr);
  int number = static_cast<int>(free - statements_.begin());
  *free = std::make_unique<EsqlStatement>(number, std::move(server), std::move(database));
  return number;
}

EsqlStatement* StatementTable::find(int number) {
  if (number <= 0 || static_cast<std::size_t>(number) >= statements_.size()) return nullptr;
  return statements_[static_cast<std::size_t>(number)].get();
}

void StatementTable::close(int number) {
  if (find(number) != nullptr) statements_[static_cast<std::size_t>(number)].reset();
}

void StatementTable::clear() { statements_.clear(); }

namespace {

// Made on first use and freed by the library's unload (releaseStatementTable),
// not by a static destructor: those run in no order with the client library's.
StatementTable*& tableSlot() {
  static StatementTable* table = nullptr;
  return table;
}

}  // namespace

StatementTable& statementTable() {
  StatementTable*& table = tableSlot();
  if (table == nullptr) table = new StatementTable;
  return *table;
}

void releaseStatementTable() {
  delete tableSlot();
  tableSlot() = nullptr;
}

}  // namespace qlx::esql
