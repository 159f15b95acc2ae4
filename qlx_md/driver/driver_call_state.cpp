#include "driver/driver_call_state.h"

namespace qlx {

DriverCallState& driverCallState() {
  static DriverCallState state;
  return state;
}

void resetDriverCallState() { driverCallState() = DriverCallState(); }

}  // namespace qlx
