// Transaction entries.
#include "driver/call_frame.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/transactions.h"

using namespace qlx;

extern "C" {

// Each transaction entry writes its script line before calling the routine, so the request is
// scripted even if it fails; any exception is reported as kErrGeneral.
void DBDK_TransactionStart() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionStart");
    scriptLine("begin_transaction\n");
    startTransaction();
  });
}

void DBDK_TransactionCommit() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionCommit");
    scriptLine("end_transaction\n");
    commitTransaction();
  });
}

void DBDK_TransactionAbort() {
  guardEntry(kErrGeneral, [] {
    CallFrame frame("TransactionAbort");
    scriptLine("abort_transaction\n");
    abortTransaction();
  });
}

}  // extern "C"
