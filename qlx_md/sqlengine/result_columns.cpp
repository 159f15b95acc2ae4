/*
 * Copies the results of a text already sent into StoredResults. describeColumns turns the
 * library's field list into StoredColumn entries; storeTextResults walks every result with
 * mysql_store_result and mysql_next_result, copying rows and recording affected counts and
 * failures, so that none of the text's results stays on the handle.
 */
#include "sqlengine/result_columns.h"

#include "sqlengine/dbms_exception.h"

namespace qlx::sqlengine {

std::vector<StoredColumn> describeColumns(const myxx::ClientApi& api, MYSQL_RES* result) {
  std::vector<StoredColumn> columns;
  unsigned int count = api.mysql_num_fields(result);
  MYSQL_FIELD* fields = api.mysql_fetch_fields(result);
  columns.reserve(count);
  // A null name, original name or table becomes an empty string.
  auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
  for (unsigned int i = 0; i < count; ++i) {
    const MYSQL_FIELD& field = fields[i];
    columns.push_back({text(field.name), text(field.org_name), text(field.table), field.type, field.length,
                       field.decimals, field.flags});
  }
  return columns;
}

StoredResults storeTextResults(const myxx::ClientApi& api, MYSQL* handle) {
  StoredResults results;
  for (;;) {
    MYSQL_RES* result = api.mysql_store_result(handle);
    if (result != nullptr) {
      StoredResult set;
      set.columns = describeColumns(api, result);
      unsigned int count = api.mysql_num_fields(result);
      // All rows are already in client memory, so their count is known up front.
      set.rows.reserve(static_cast<std::size_t>(api.mysql_num_rows(result)));
      while (MYSQL_ROW row = api.mysql_fetch_row(result)) {
        unsigned long* lengths = api.mysql_fetch_lengths(result);
        StoredRow stored(count);
        for (unsigned int i = 0; i < count; ++i) {
          // A NULL column leaves its entry default-constructed; values are copied with their
          // lengths, so zero bytes inside them are kept.
          if (row[i] != nullptr) stored[i] = std::string(row[i], lengths[i]);
        }
        set.rows.push_back(std::move(stored));
      }
      api.mysql_free_result(result);
      results.sets.push_back(std::move(set));
    } else if (api.mysql_field_count(handle) != 0) {
      // Rows were due but could not be read; what follows is read past, so
      // that the next statement is not refused.
      CDBMSException error(kCategorySession, static_cast<int>(api.mysql_errno(handle)), api.mysql_error(handle));
      while (api.mysql_next_result(handle) == 0) {
        if (MYSQL_RES* rest = api.mysql_store_result(handle)) api.mysql_free_result(rest);
      }
      throw error;
    } else {
      // Only the last statement without rows keeps its affected count.
      results.affectedRows = api.mysql_affected_rows(handle);
    }
    int more = api.mysql_next_result(handle);
    // Below 0 no results remain; 0 means another follows and the loop reads it.
    if (more < 0) break;
    if (more > 0) {
      // The server stops a text at its first failing statement: nothing
      // follows it. Without a result before it, the text as a whole failed.
      if (results.sets.empty()) {
        throw CDBMSException(kCategorySession, static_cast<int>(api.mysql_errno(handle)), api.mysql_error(handle));
      }
      results.laterFailure = StatementFailure{static_cast<int>(api.mysql_errno(handle)), api.mysql_error(handle)};
      break;
    }
  }
  return results;
}

}  // namespace qlx::sqlengine
