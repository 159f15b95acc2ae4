// The client library's C API as one table of function pointers.
//
// The table is filled once from the library bound at start-up; types come
// from the Connector/C header, no function is linked. Tests may hand a
// ServerConnection a copy with some entries replaced, to fail a call on
// purpose and check that nothing is left half done.
#pragma once

#include <mysql.h>

namespace qlx::myxx {

struct ClientApi {
#define QLX_CLIENT_FUNCTIONS(X)                                                                            \
  X(mysql_init) X(mysql_options) X(mysql_real_connect) X(mysql_close) X(mysql_errno) X(mysql_error)         \
  X(mysql_get_client_version) X(mysql_get_client_info) X(mysql_get_server_version) X(mysql_get_server_info) \
  X(mysql_query) X(mysql_real_query) X(mysql_store_result) X(mysql_use_result) X(mysql_fetch_row)           \
  X(mysql_fetch_lengths) X(mysql_fetch_fields) X(mysql_num_rows) X(mysql_num_fields) X(mysql_free_result)    \
  X(mysql_select_db) X(mysql_list_dbs) X(mysql_list_tables) X(mysql_stat) X(mysql_affected_rows)            \
  X(mysql_next_result) X(mysql_field_count) X(mysql_thread_id) X(mysql_data_seek)                           \
  X(mysql_real_escape_string) X(mysql_set_server_option)                                                   \
  X(mysql_stmt_init) X(mysql_stmt_prepare) X(mysql_stmt_bind_param) X(mysql_stmt_bind_result)               \
  X(mysql_stmt_execute) X(mysql_stmt_store_result) X(mysql_stmt_fetch) X(mysql_stmt_fetch_column)           \
  X(mysql_stmt_close) X(mysql_stmt_errno) X(mysql_stmt_error) X(mysql_stmt_result_metadata)                 \
  X(mysql_stmt_num_rows) X(mysql_stmt_data_seek) X(mysql_stmt_param_count) X(mysql_stmt_send_long_data)     \
  X(mysql_stmt_free_result) X(mysql_stmt_reset) X(mysql_stmt_attr_set) X(mysql_stmt_affected_rows)          \
  X(mysql_stmt_field_count) X(mysql_stmt_next_result) X(mysql_stmt_insert_id)
#define QLX_DECLARE_CLIENT_FUNCTION(name) decltype(&::name) name = nullptr;
  QLX_CLIENT_FUNCTIONS(QLX_DECLARE_CLIENT_FUNCTION)
#undef QLX_DECLARE_CLIENT_FUNCTION
  // MySQL's own client (5.7.6 and later) refuses mysql_real_escape_string under
  // NO_BACKSLASH_ESCAPES and escapes through this one instead; Connector/C
  // lacks it and reads the session's mode itself.
  unsigned long (*mysql_real_escape_string_quote)(MYSQL*, char*, const char*, unsigned long, char) = nullptr;
  // Connector/C's own: the session's status flags (whether a transaction is open).
  my_bool (*mariadb_get_infov)(MYSQL*, enum mariadb_value, void*, ...) = nullptr;
  // MariaDB Connector/C numbers its versions on its own scale (3.x), not the server's.
  bool mariadbConnector = false;
};

// The table of the bound client library, filled on first use; null when no
// library is bound. Functions the library lacks stay null and are traced
// as "FATAL: Failed to get the function <name>".
const ClientApi* boundClientApi();

}  // namespace qlx::myxx
