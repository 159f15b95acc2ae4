// Reading results of the application's own statements into client memory.
#pragma once

#include <mysql.h>

#include <vector>

#include "sqlengine/myxx/client_api.h"
#include "sqlengine/stored_results.h"

namespace qlx::sqlengine {

std::vector<StoredColumn> describeColumns(const myxx::ClientApi& api, MYSQL_RES* result);

// Reads every result of the text just sent on `handle` (mysql_real_query
// succeeded), to the last one. A statement of the text that fails after
// an earlier one gave rows becomes `laterFailure`; one that fails before
// any rows came raises CDBMSException. Either way nothing is left unread.
StoredResults storeTextResults(const myxx::ClientApi& api, MYSQL* handle);

}  // namespace qlx::sqlengine
