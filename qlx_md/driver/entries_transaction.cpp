// Transaction entries.
#include "driver/call_frame.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/not_available.h"

using namespace qlx;

extern "C" {

void DBDK_TransactionStart() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionStart");
    scriptLine("begin_transaction\n");
    reportNotAvailable("Transactions");
  });
}

void DBDK_TransactionCommit() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionCommit");
    scriptLine("end_transaction\n");
    reportNotAvailable("Transactions");
  });
}

void DBDK_TransactionAbort() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionAbort");
    scriptLine("abort_transaction\n");
    reportNotAvailable("Transactions");
  });
}

}  // extern "C"
