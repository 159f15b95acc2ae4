// The embedded-SQL C interface: statements addressed by small positive
// numbers, every parameter and column as text. Every export returns a result
// code (0 success; the codes are in esql/esql_codes.h). Texts handed out stay
// owned by the statement until it changes them or is closed. Texts cannot
// carry zero bytes.
#pragma once

#include <cstdint>

#ifndef QLX_EXPORT
#define QLX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

QLX_EXPORT std::int32_t ESqlOpenCommand(std::int32_t* statement);
QLX_EXPORT std::int32_t ESqlSetStatement(std::int32_t statement, const char* text);
QLX_EXPORT std::int32_t ESqlAppendStatement(std::int32_t statement, const char* text);
QLX_EXPORT std::int32_t ESqlSetServer(std::int32_t statement, const char* server);
QLX_EXPORT std::int32_t ESqlSetDatabase(std::int32_t statement, const char* database);
QLX_EXPORT std::int32_t ESqlGetServer(std::int32_t statement, const char** server);
QLX_EXPORT std::int32_t ESqlGetDatabase(std::int32_t statement, const char** database);
QLX_EXPORT std::int32_t ESqlPrepareStatement(std::int32_t statement, std::int32_t mode);
QLX_EXPORT std::int32_t ESqlExecuteStatement(std::int32_t statement, std::int32_t rowCountHint);
QLX_EXPORT std::int32_t ESqlGetNextRow(std::int32_t statement);
QLX_EXPORT std::int32_t ESqlGetColumnCount(std::int32_t statement, std::int64_t* count);
QLX_EXPORT std::int32_t ESqlGetRowCount(std::int32_t statement, std::int64_t* count);
QLX_EXPORT std::int32_t ESqlGetColumnData(std::int32_t statement, std::int32_t column, const char** value);
QLX_EXPORT std::int32_t ESqlSetParameter(std::int32_t statement, std::int32_t parameter, const char* value);
QLX_EXPORT std::int32_t ESqlGetParameter(std::int32_t statement, std::int32_t parameter, const char** value);
QLX_EXPORT std::int32_t ESqlGetNextResultSet(std::int32_t statement);
QLX_EXPORT std::int32_t ESqlGetLastError(std::int32_t statement, const char** message);
QLX_EXPORT std::int32_t ESqlCloseStatement(std::int32_t statement);

}  // extern "C"
