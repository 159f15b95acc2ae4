// Small hand-built tables for tests that need a TableFile without a server.
#pragma once

#include <memory>

#include "model/table_file.h"

namespace qlx::test {

// "customer": no RECNUM column; fields CUSTOMER_ID (numeric 6), NAME (ASCII 30,
// default 'none'), BIRTH (date), NAME_ID (overlap of fields 1 and 2, partial);
// one inverse key NAME_INVC (upper case of NAME); index 0 = row identity on
// CUSTOMER_ID, index 1 on CUSTOMER_ID, index 2 on NAME (ignore case, served by
// the inverse key) then CUSTOMER_ID descending.
std::unique_ptr<TableFile> customerTable(int fileHandle = 7);

}  // namespace qlx::test
