// Saving the record buffer: an insert for a new record, an update for a
// changed one, nothing for an unchanged one.
//
// What is written is decided field by field (value, NULL, the server's
// default, an override value) and built aside: the buffer changes only when
// the statement succeeded, so a failed save leaves every value, flag and the
// record state as they were, ready to be corrected and saved again. After a
// save the buffer reads the saved row: written values as written, and what
// the server decided (generated numbers, defaults, computed columns) read
// back from it.
#pragma once

#include "model/table_file.h"

namespace qlx {

// Saves the record, reporting failures to the host.
void saveRecord(TableFile& table);

}  // namespace qlx
