// Structure entries: restructure, table creation, dropping and emptying tables.
#include "diag/format_text.h"
#include "diag/driver_identity.h"
#include "driver/call_frame.h"
#include "driver/driver_startup.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/structure_bracket.h"
#include "driver/structure_end.h"
#include "driver/table_drop.h"
#include "driver/record_delete.h"
#include "driver/table_lookup.h"

using namespace qlx;

extern "C" {

void DBDK_StructureStart(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    clearLastError();
    // Start-up first: on the first call of a process it opens the command script this line goes to.
    if (!ensureDriverStarted()) return;
    // The header line pairs the file number with the driver's id for the script.
    scriptLineFormat("move %d to hFile\nstructure_start hFile \"%s\"\n", file, kDriverId);
    startStructure(file);
  });
}

// The script line is written first and the last error is cleared after it; the start entry does
// these the other way round. The trailing 0 in the script line is written whatever `progress` is.
void DBDK_StructureEnd(std::int32_t file, std::int32_t options, const char* tableName, DfProgressCallback progress) {
  guardEntry(kErrGeneral, [&] {
    // A null table name becomes an empty one, escaped by scriptText for the script.
    std::string name = tableName != nullptr ? tableName : "";
    scriptLineFormat("structure_end %d %d \"%s\" 0\n", file, options, scriptText(name).c_str());
    clearLastError();
    endStructure(file, options, name, progress);
  });
}

void DBDK_StructureAbort(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("structure_abort %d\n", file);
    clearLastError();
    abortStructure(file);
  });
}

std::int32_t DBDK_FieldCreate(std::int32_t file, std::int32_t position) {
  // Returns createField's result, or 0 when a failure reaches the guard.
  return guardEntry(kErrGeneral, 0, [&] {
    // The script moves the position into VarInt before the create_field line that uses it.
    scriptLineFormat("move %d to VarInt\ncreate_field %d at VarInt\n", position, file);
    clearLastError();
    return createField(file, position);
  });
}

void DBDK_FieldDelete(std::int32_t file, std::int32_t field) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("delete_field %d of %d\n", field, file);
    clearLastError();
    deleteField(file, field);
  });
}

std::int32_t DBDK_IndexCreate(std::int32_t file, std::int32_t index) {
  return guardEntry(kErrGeneral, 0, [&] {
    // The index number is not written here; the script line refers to hIndex instead.
    scriptLineFormat("move %d to hFile\ncreate_index hFile at hIndex\n", file);
    clearLastError();
    // Returns createIndex's result, or 0 when a failure reaches the guard.
    return createIndex(file, index);
  });
}

void DBDK_IndexDelete(std::int32_t file, std::int32_t index) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("delete_index %d of %d\n", index, file);
    clearLastError();
    deleteIndex(file, index);
  });
}

void DBDK_FileDelete(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("delete_db %d\n", file);
    clearLastError();
    // The file number goes straight to dropTable, without tableForCall.
    dropTable(file);
  });
}

void DBDK_FileDeleteAllRecords(std::int32_t file) {
  guardEntry(kErrGeneral, [&] {
    scriptLineFormat("zerofile  %d\n", file);
    clearLastError();
    // Records are removed only when tableForCall finds the table.
    if (TableFile* table = tableForCall(file)) removeAllRecords(*table);
  });
}

}  // extern "C"
