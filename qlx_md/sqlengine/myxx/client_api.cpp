/*
 * Resolves the client library's C functions by name into one process-wide ClientApi table. The
 * table is filled on the first call that finds a bound library and returned as it is afterwards;
 * while no library is bound, null is returned and the next call tries again.
 */
#include "sqlengine/myxx/client_api.h"

#include "diag/trace.h"
#include "sqlengine/dependency_library.h"

namespace qlx::myxx {

const ClientApi* boundClientApi() {
  static ClientApi api;
  static bool filled = false;
  if (filled) return &api;
  const platform::DynamicLibrary* library = sqlengine::clientLibrary();
  if (library == nullptr) return nullptr;
#define QLX_BIND_CLIENT_FUNCTION(name)                                            \
  api.name = reinterpret_cast<decltype(api.name)>(library->symbol(#name));        \
  if (api.name == nullptr) diag::traceLine(diag::kTraceError, "FATAL: Failed to get the function ", #name);
  // A missing function is traced and left null, but binding goes on with the rest.
  QLX_CLIENT_FUNCTIONS(QLX_BIND_CLIENT_FUNCTION)
#undef QLX_BIND_CLIENT_FUNCTION
  api.mysql_real_escape_string_quote =
      reinterpret_cast<decltype(api.mysql_real_escape_string_quote)>(library->symbol("mysql_real_escape_string_quote"));
  api.mariadb_get_infov = reinterpret_cast<decltype(api.mariadb_get_infov)>(library->symbol("mariadb_get_infov"));
  api.mariadbConnector = api.mariadb_get_infov != nullptr;
  filled = true;
  return &api;
}

}  // namespace qlx::myxx
