/*
 * Builds, resets and copies TableFile objects. newTableFile gives the minimal shape the model
 * expects: entry 0 of fields is RECNUM and entry 0 of indexes is the row-identity index.
 * clearRecordBuffer empties only the per-row state and leaves the structure alone.
 * makeRestructureCopy copies the structure and settings into a fresh object one member at a time.
 * The destructor feeds the process-wide freed counter, which lets holders of a raw pointer tell
 * whether it may have gone stale.
 */
#include "model/table_file.h"

namespace qlx {

// Every destruction bumps the counter, working copies included, so any change in freedCount()
// means some table was freed.
TableFile::~TableFile() { ++freedTables_; }


const IndexDef* TableFile::rowIdentityIndex() const {
  // Returns null when primaryIndex does not name an entry of indexes, for example when it is
  // negative.
  if (primaryIndex < 0 || primaryIndex >= static_cast<int>(indexes.size())) return nullptr;
  return &indexes[static_cast<std::size_t>(primaryIndex)];
}

std::unique_ptr<TableFile> newTableFile(const void* driverTable, int fileHandle) {
  auto table = std::make_unique<TableFile>();
  table->driverTable = driverTable;
  table->fileHandle = fileHandle;
  // One entry each, so numFields() and numIndexes() start at 0 while slot 0 already exists.
  table->fields.resize(1);
  table->fields[0].fieldName = "RECNUM";
  table->fields[0].dataType = kFieldNumeric;
  table->indexes.resize(1);
  return table;
}

void clearRecordBuffer(TableFile& table) {
  for (auto& field : table.fields) {
    field.value.clear();
    field.valueState = kValueEmpty;
    field.changed = 0;
    field.assigned = 0;
    field.holdsNull = false;
    // Dropping the pending write here keeps it from running at a later save.
    field.pendingLob.reset();
  }
  for (auto& key : table.inverseKeys) key.value.clear();
  table.recordState = kRecordInactive;
  table.changed = 0;
  // savedKeyRow -1 cannot equal rowGeneration, which is not reset here, so the emptied key is
  // never taken as valid.
  table.savedRowKey.reset();
  table.savedKeyRow = -1;
  table.fetchedColumns = ColumnSet();
}

std::unique_ptr<TableFile> makeRestructureCopy(const TableFile& table) {
  // Only the members assigned below are taken over; the open-list links, the restructure copy and
  // its flags, the transaction snapshot, the saved row key, rowGeneration and the find counters
  // keep their defaults.
  auto copy = std::make_unique<TableFile>();
  TableFile& c = *copy;
  c.driverTable = table.driverTable;
  c.metadataPending = table.metadataPending;
  c.structureDefined = table.structureDefined;
  c.intBlock = table.intBlock;
  c.sqlTable = table.sqlTable;
  c.serverEntry = table.serverEntry;
  c.fileHandle = table.fileHandle;
  c.physicalName = table.physicalName;
  c.tableName = table.tableName;
  c.ownerName = table.ownerName;
  c.serverName = table.serverName;
  c.databaseName = table.databaseName;
  c.databaseId = table.databaseId;
  // Copying a FieldDef goes through PendingLobSlot's copy constructor, so the copied fields keep
  // their values but carry no pending large-object write.
  c.fields = table.fields;
  c.inverseKeys = table.inverseKeys;
  for (auto& key : c.inverseKeys) {
    key.value.clear();
    // Values are emptied but given room for fieldLength plus one characters ahead of use.
    key.value.reserve(static_cast<std::size_t>(key.fieldLength) + 1);
  }
  c.indexes = table.indexes;
  c.relations = table.relations;
  c.sqlRelations = table.sqlRelations;
  c.settings = table.settings;
  c.numFieldsActual = table.numFieldsActual;
  c.recordState = table.recordState;
  c.changed = table.changed;
  c.primaryKey = table.primaryKey;
  c.primaryIndex = table.primaryIndex;
  c.systemFile = table.systemFile;
  // Both tables point at the same shared work buffer, and neither owns it.
  c.workBuffer = table.workBuffer;
  c.openedThroughInt = table.openedThroughInt;
  c.oemToAnsi = table.oemToAnsi;
  c.hasRecnumColumn = table.hasRecnumColumn;
  c.identityFields = table.identityFields;
  c.maxRows = table.maxRows;
  c.definitionFromCache = table.definitionFromCache;
  c.staticTable = table.staticTable;
  c.preserveRecnum = table.preserveRecnum;
  c.retrieveRecnum = table.retrieveRecnum;
  c.retrieveRecByIndex = table.retrieveRecByIndex;
  c.allowNull = table.allowNull;
  c.lastOperation = table.lastOperation;
  c.sqlFilter = table.sqlFilter;
  c.sqlFilterActive = table.sqlFilterActive;
  c.sqlFilterEq = table.sqlFilterEq;
  c.lastFind = table.lastFind;
  c.oneRowMode = table.oneRowMode;
  c.rowCaching = table.rowCaching;
  c.epochYear = table.epochYear;
  c.epochValue = table.epochValue;
  c.twoDigitYear = table.twoDigitYear;
  c.systemFileAttribute = table.systemFileAttribute;
  c.systemFieldAttribute = table.systemFieldAttribute;
  c.serverDefaulted = table.serverDefaulted;
  c.databaseDefaulted = table.databaseDefaulted;
  c.schemaDefaulted = table.schemaDefaulted;
  c.tableMode = table.tableMode;
  return copy;
}

}  // namespace qlx
