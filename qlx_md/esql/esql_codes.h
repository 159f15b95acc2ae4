// The result codes of the embedded-SQL exports.
#pragma once

namespace qlx::esql {

enum EsqlCode : int {
  kEsqlOk = 0,
  kEsqlNoStatement = 1,        // number 0, out of range, or a closed position
  kEsqlNotPrepared = 2,
  kEsqlNotExecuted = 3,
  kEsqlBadColumn = 4,
  kEsqlNoMoreRows = 5,
  kEsqlBadParameter = 6,
  kEsqlBadMode = 8,
  kEsqlPrepareFailed = 9,
  kEsqlClientFailure = 10,     // also a statement of a handle that is gone ("Not logged in")
  kEsqlAlreadyPrepared = 11,
  kEsqlFetchFailed = 13,       // the message is recorded under code 10
  kEsqlNoMoreResultSets = 15,
};

// Parameter numbers above this are refused: the list grows to the number given.
inline constexpr int kEsqlMaxParameter = 65535;

}  // namespace qlx::esql
