// The driver's process-wide state.
//
// Start-up (driver_startup.h) creates DriverGlobals on the first call that
// may need the driver and stores its address in the function table's first
// field; DBDK_Deinitialize frees it and zeroes that field again. The host
// calls one entry at a time on its own thread, so none of this is locked;
// only the trace is shared with the registry watcher thread.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "driver/host_interface.h"

namespace qlx {

struct ServerEntry;

// The process-wide login values.
struct LoginValues {
  std::string currentServerName;      // used when an open names no server; set by every login
  std::string currentDatabase;        // as the connection reported it after login
  std::string databaseForOpens;       // when it differs from the current database
  std::string defaultDatabase;        // configured default database, selected before any other
  unsigned port = 0;                  // configured port, 0 = the client library's default
  std::string options;                // connection options text
};

struct DriverGlobals {
  DriverGlobals();
  ~DriverGlobals();
  std::list<std::unique_ptr<ServerEntry>> servers;  // newest login first
  LoginValues login;
  std::string lastErrorText;             // at most 1023 characters
  std::int16_t lastErrorNumber = 0;      // 0 = none
  ServerEntry* currentServer = nullptr;  // used when a call names no server
  int tdCacheMode = 0;                   // 2 = object caching disabled
  std::unique_ptr<std::array<char, 16 * 1024>> workBuffer = std::make_unique<std::array<char, 16 * 1024>>();
};

// Findings about the process, kept beside the block.
struct ProcessFindings {
  std::string hostProgramPath;  // recorded at the first attach
  bool dataflex7Host = false;
  bool studioHost = false;
  bool serviceMode = false;
  bool noUserInterface = false;
  int attachCount = 0;
};

// The function table handed to the host; lives in writable data for the life of the library.
DriverFuncTable& driverFuncTable();

// Null before start-up and after de-initialisation.
DriverGlobals* driverGlobals();
ProcessFindings& processFindings();

// Installs or removes the global block (start-up and de-initialisation only).
void installDriverGlobals(std::unique_ptr<DriverGlobals> globals);
std::unique_ptr<DriverGlobals> removeDriverGlobals();

// Frees the process-wide state at library unload, after de-initialisation.
void releaseProcessState();

}  // namespace qlx
