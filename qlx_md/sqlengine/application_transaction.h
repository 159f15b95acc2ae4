// Watching the host's transaction while the application's own SQL runs on
// its session (functions 22 and the embedded-SQL exports): a COMMIT or
// ROLLBACK of the application's ends it under the driver.
#pragma once

#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

class HostTransactionWatch {
 public:
  // Notes whether the host's transaction is open and the server shows it so.
  explicit HostTransactionWatch(ServerConnection& connection);
  // After the SQL ran: a transaction shown open before and ended now counts
  // as lost, so that its end reports it.
  void afterStatement();

 private:
  ServerConnection& connection_;
  bool shownOpen_;
};

}  // namespace qlx::sqlengine
