// Errors of the SQL engine.
#pragma once

#include <stdexcept>
#include <string>

#include "sqlengine/message_table.h"

namespace qlx::sqlengine {

enum ErrorCategory : int {
  kCategoryGeneral = 0,
  kCategorySetupRefused = 1,
  kCategorySession = 3,
  kCategoryCatalogue = 4,
};

inline constexpr std::size_t kMaxErrorText = 511;

// An engine error: category, code (a message-table code or the server's
// native error number) and a message of at most 511 characters.
class CDBMSException : public std::runtime_error {
 public:
  CDBMSException(int category, int code, std::string message)
      : std::runtime_error(message.substr(0, kMaxErrorText)), category_(category), code_(code) {}
  // Built from a code alone: the message is the code's entry in the message table.
  CDBMSException(int category, int code) : CDBMSException(category, code, messageText(code)) {}

  int category() const { return category_; }
  int code() const { return code_; }

 private:
  int category_;
  int code_;
};

// The host error number for a server's native error.
int mapNativeError(int nativeCode);

inline constexpr int kNativeDuplicateKey = 1062;
inline constexpr int kNativeNoSuchTable = 1146;
inline constexpr int kNativeDeadlock = 1213;
inline constexpr int kNativeServerGone = 2006;
inline constexpr int kNativeServerLost = 2013;
inline constexpr int kNativeCannotPrepare = 1295;
inline constexpr int kNativeTooManyStatements = 1461;  // max_prepared_stmt_count reached

inline bool isConnectionLost(int nativeCode) {
  return nativeCode == kNativeServerGone || nativeCode == kNativeServerLost;
}

}  // namespace qlx::sqlengine
