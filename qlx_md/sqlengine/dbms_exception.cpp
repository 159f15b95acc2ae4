/*
 * Turns a server's native error number into a host error code; both lost-connection numbers share
 * one code, and any unlisted number gives 25000.
 */
#include "sqlengine/dbms_exception.h"

namespace qlx::sqlengine {

int mapNativeError(int nativeCode) {
  switch (nativeCode) {
    case kNativeDuplicateKey: return 28;
    case kNativeNoSuchTable: return 25001;
    case kNativeDeadlock: return 4202;
    case kNativeServerGone:
    case kNativeServerLost: return 4245;
    default: return 25000;
  }
}

}  // namespace qlx::sqlengine
