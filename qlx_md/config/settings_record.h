// The parsed [MYSQL] section of one configuration file.
//
// Integers and switches start at -1 (not given), texts empty; the
// table-definition mode starts at 0 ("Cached") and the trace level at 0.
// Switches hold 1 (YES) or 0 (NO); any other text leaves them at -1.
#pragma once

#include <string>
#include <string_view>

namespace qlx::config {

// The largest scan batch when growth is on and no value is given, and the
// largest any setting may ask for.
inline constexpr int kDefaultScanBatchMax = 1000;
inline constexpr int kLargestScanBatch = 100000;

struct SettingsRecord {
  std::string server;
  std::string database;
  std::string user;
  std::string password;  // the enciphered bytes, decoded from the file's hexadecimal text
  int port = -1;
  int tableDefinition = 0;
  int sqlMaxCursors = -1;
  int lockTimeout = -1;
  int autoReconnect = -1;
  int autoReconnectDialog = -1;
  int forceDateFormatInit = -1;
  int useRowCountInTransactions = -1;
  int forceFieldsNotNull = -1;
  int forceFieldsAscNull = -1;
  int forceFieldsBcdNull = -1;
  int forceFieldsDatNull = -1;
  int icfEnabled = -1;
  int icfCheckPoint = -1;
  int icfColumnLife = -1;
  std::string performanceCounters;
  std::string traceOn;
  int traceLevel = 0;
  int traceFlush = -1;
  int traceIcf = -1;
  int traceSql = -1;
  std::string traceOnCmd;
  int traceDumpAsXml = -1;
  int disableExceptionHandler = -1;
  int suppressPopups = -1;
  int tableCasing = -1;
  int lazyOpenMode = -1;
  int fixedFileRecordsUsed = -1;
  int connectionTimeout = -1;
  int avoidSchemaDirectoryScan = -1;
  int scanBatchGrowth = -1;
  int scanBatchMax = -1;

  bool givesAllLoginValues() const {
    return !server.empty() && !database.empty() && !user.empty() && !password.empty();
  }
};

enum class KeywordResult {
  Stored,
  UnknownKeyword,
  BadTableDefinition,
  BadValue,   // not a number in the keyword's range, or not one of its names: the member keeps its default
  BadSecret,  // a password that is not hexadecimal text (its value must never be shown)
};

// Stores one keyword's value into the record in the keyword's kind.
// Keywords compare without regard to case. A value of the wrong form
// changes nothing.
KeywordResult storeKeyword(SettingsRecord& record, std::string_view keyword, std::string_view value);

// Whether the keyword's value is a secret that no message or trace may show.
bool isSecretKeyword(std::string_view keyword);

// Bytes from hexadecimal text: two digits a byte, either case; an odd count
// makes the first digit a byte of its own. Stops at the first non-digit.
std::string decodeHex(std::string_view text);
// Lowercase hexadecimal, two digits a byte.
std::string encodeHex(std::string_view bytes);

}  // namespace qlx::config
