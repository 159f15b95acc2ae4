// The SQL engine's message table: texts of the error codes it raises by number.
#pragma once

namespace qlx::sqlengine {

enum MessageCode : int {
  kMsgNone = 0,
  kMsgSelectDatabaseFailed = 12,
  kMsgLockTimeoutRefused = 13,
  kMsgNoHost = 22,
  kMsgNoUser = 23,
  kMsgNoDatabaseName = 25,
  kMsgNoQuery = 26,
  kMsgSetErrorWithoutText = 29,
  kMsgNoDatabaseOpened = 30,
  kMsgResultNotPrepared = 37,
  kMsgNoTableName = 41,
  kMsgNotLoggedIn = 47,
  kMsgInvalidColumn = 49,
  kMsgReaderNotInitialized = 50,
  kMsgNoDatabases = 59,
  kMsgBindFailed = 85,
};

// The message of `code`; empty for codes without one (and outside the table).
const char* messageText(int code);

}  // namespace qlx::sqlengine
