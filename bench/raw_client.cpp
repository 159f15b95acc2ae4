#include "raw_client.h"

#include <cstdio>
#include <cstdlib>

namespace qlx::bench {

RawStatement::RawStatement(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql)
    : api_(api), statement_(api.mysql_stmt_init(connection)) {
  if (statement_ == nullptr ||
      api_.mysql_stmt_prepare(statement_, sql.c_str(), static_cast<unsigned long>(sql.size())) != 0) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(),
                 statement_ != nullptr ? api_.mysql_stmt_error(statement_) : "out of memory");
    std::exit(2);
  }
}

RawStatement::~RawStatement() { api_.mysql_stmt_close(statement_); }

bool RawStatement::execute(const std::string& key) {
  // The key is read only by the execute, so it is bound in place.
  keyLength_ = key.size();
  MYSQL_BIND parameter{};
  parameter.buffer_type = MYSQL_TYPE_STRING;
  parameter.buffer = const_cast<char*>(key.data());
  parameter.buffer_length = keyLength_;
  parameter.length = &keyLength_;
  api_.mysql_stmt_bind_param(statement_, &parameter);
  if (api_.mysql_stmt_execute(statement_) != 0) {
    std::fprintf(stderr, "execute: %s\n", api_.mysql_stmt_error(statement_));
    return false;
  }
  MYSQL_BIND results[kBenchColumns]{};
  for (int i = 0; i < kBenchColumns; ++i) {
    results[i].buffer_type = MYSQL_TYPE_STRING;
    results[i].buffer = buffers_[i];
    results[i].buffer_length = sizeof buffers_[i];
    results[i].length = &lengths_[i];
    results[i].is_null = &nulls_[i];
  }
  api_.mysql_stmt_bind_result(statement_, results);
  if (api_.mysql_stmt_store_result(statement_) != 0) {
    std::fprintf(stderr, "store result: %s\n", api_.mysql_stmt_error(statement_));
    return false;
  }
  return true;
}

bool runRaw(const myxx::ClientApi& api, MYSQL* connection, const std::string& sql) {
  if (api.mysql_query(connection, sql.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), api.mysql_error(connection));
    return false;
  }
  if (MYSQL_RES* result = api.mysql_store_result(connection)) api.mysql_free_result(result);
  return true;
}

}  // namespace qlx::bench
