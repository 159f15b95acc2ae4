#include "driver/driver_startup.h"
#include "driver/exports.h"

extern "C" void DBDK_Deinitialize() {
  try {
    qlx::deinitializeDriver();
  } catch (...) {
    // Shutdown must never throw into the host; what could not be released is left to the process's end.
  }
}
