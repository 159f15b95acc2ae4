// The driver as the host loads it: through its function table only, in
// process, logged in to the sandbox server with the benchmark's table open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/host_interface.h"
#include "host/host_runtime.h"
#include "sandbox_server.h"

namespace qlx::bench {

class DriverSession {
 public:
  // Logs in to `server`; null (with the reason on standard error) when the driver refused.
  static std::unique_ptr<DriverSession> logIn(const SandboxServer& server);
  // Closes every file opened here, logs out and shuts the driver down.
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // Opens `table` of the server's database as host file `file`; false (with
  // the driver's errors on standard error) when it could not.
  bool openTable(const std::string& table, std::int32_t file);
  void closeTable(std::int32_t file);

  // Sets a numeric table attribute of `file`; the driver's errors, none when it
  // took the value. An attribute the driver does not have is an error here,
  // not silently ignored as the host's default asks.
  std::vector<host_standin::RaisedError> setTableAttribute(std::int32_t file, std::int32_t attribute,
                                                           std::int64_t value);

  const DriverEntries& entries() const { return *entries_; }
  // Errors the driver raised since the last call.
  std::vector<host_standin::RaisedError> takeErrors() { return runtime_.takeErrors(); }
  // A host string the driver writes field values into.
  DfString* fieldText() const { return fieldText_; }

 private:
  DriverSession(const SandboxServer& server, const DriverEntries& entries);

  const SandboxServer server_;
  host_standin::HostRuntime& runtime_;
  const DriverEntries* entries_;
  DfString* fieldText_;
  std::vector<std::int32_t> openFiles_;
};

// The driver's errors as one line: "error 4285; error 12 text".
std::string describe(const std::vector<host_standin::RaisedError>& errors);

}  // namespace qlx::bench
