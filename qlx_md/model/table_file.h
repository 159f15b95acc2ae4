// The open-table model: the state of one file handle the host opened.
//
// Ownership: a TableFile is created by table open (or table creation) as a
// std::unique_ptr, released into the host's per-handle driver data, and
// destroyed only by releaseTableFile() (close, failed open, logout). The host
// holds the raw pointer in between; it never frees it. Everything a
// TableFile points to is owned by it, except `serverEntry` (owned by the
// login list), `sqlTable` (owned by the SQL layer for the table's lifetime)
// and `driverTable` (static).
//
// Record state (`recordState`, the host's DF_FILE_STATUS):
//   0 inactive --find--> 1 active, unchanged --field write--> 2 active, changed
//   any --clear--> 0;  0 or 2 --save--> 1;  1 or 2 --delete--> 0
// A table is complete, or has `metadataPending` set (lazy open); the first
// lookup with the complete flag loads the structure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/column_set.h"

namespace qlx {

namespace diag {
class CounterEntry;  // a performance counter
}
struct ServerEntry;  // a logged-in server (login layer)
struct SqlTable;     // the SQL layer's view of the table

enum FieldType : int {
  kFieldUnknown = -1,
  kFieldAscii = 0,
  kFieldNumeric = 1,
  kFieldDate = 2,
  kFieldOverlap = 3,
  kFieldText = 5,
  kFieldBinary = 6,
  kFieldDateTime = 7,
};

enum ValueState : int {
  kValueEmpty = 0,
  kValueLoaded = 1,
  kValueLargeToComplete = 2,
  kValueNotFetched = 3,
  kValueIdentityPending = 4,
};

enum RecordState : int { kRecordInactive = 0, kRecordActive = 1, kRecordChanged = 2 };

struct TableFile;

// A pending large-object write on one field; its content belongs to the
// large-object layer. It runs after the next save has written the row, and
// is dropped when the record buffer is cleared.
struct PendingLob {
  virtual ~PendingLob() = default;
  // True when the write stands in for the field's value in the row's own
  // statement; false when the field is written empty with the row first.
  virtual bool replacesRowValue() const = 0;
  // Runs the write on the saved row; false on failure, reported to the host.
  virtual bool apply(TableFile& table, int field) = 0;
  // The same write, for a copy of the buffer that may stand in for this one.
  virtual std::unique_ptr<PendingLob> clone() const = 0;
};

// Owns a field's pending large-object write. A copied field starts without
// one: the write belongs to exactly one record buffer.
class PendingLobSlot {
 public:
  PendingLobSlot() = default;
  PendingLobSlot(const PendingLobSlot&) {}
  PendingLobSlot& operator=(const PendingLobSlot& other) {
    if (this != &other) write_.reset();
    return *this;
  }
  PendingLobSlot(PendingLobSlot&&) = default;
  PendingLobSlot& operator=(PendingLobSlot&&) = default;
  PendingLobSlot& operator=(std::unique_ptr<PendingLob> write) {
    write_ = std::move(write);
    return *this;
  }
  void reset() { write_.reset(); }
  PendingLob* get() const { return write_.get(); }
  std::unique_ptr<PendingLob> clone() const { return write_ ? write_->clone() : nullptr; }
  bool operator==(std::nullptr_t) const { return write_ == nullptr; }

 private:
  std::unique_ptr<PendingLob> write_;
};

struct SegmentDef {
  int segmentCase = 0;       // 1 = ignore case
  int segmentDirection = 0;  // 1 = descending
  int segmentField = 0;
  // Working space: the inverse-key column serving this segment, -1 = none.
  int inverseKeyField = -1;
};

struct IndexDef {
  int nativeIndex = 0;
  int unique = 0;
  int nativeCreated = 0;  // INDEX_NATIVE_CREATED: the index exists on the server
  std::vector<SegmentDef> declaredSegments;  // as the INT file or the host declared them
  std::vector<SegmentDef> segments;          // in use
  std::string nativeName;
};

struct InverseKeyDef {
  int statementPosition = -1;
  std::string invkName;
  // The column's value in the buffer's row: as found (the server's, which
  // the index is ordered by, NULL included) or as the last save wrote it.
  std::string value;
  bool valueIsNull = false;
  int invFromFieldNum = 0;
  int bufferLength = 0;
  int nativeField = -1;
  int fieldLength = 0;
  int dataType = kFieldAscii;
  int dfPrecision = 0;
  int dfScale = 0;
  int nullable = 0;
  int isComputed = 0;
  int inverseKey = 0;   // descending when non-zero
  int caseSegment = 0;  // upper case when non-zero
};

struct FieldDef {
  int fieldNum = 0;
  int statementPosition = -1;
  std::string fieldName;
  std::string value;  // the record buffer's text for this field; valueLength == value.size()
  PendingLobSlot pendingLob;
  int bufferLength = 0;
  int valueState = kValueEmpty;
  std::string defaultValue;
  bool hasDefaultValue = false;
  std::string overrideValue;
  bool hasOverrideValue = false;
  int fieldLength = 0;
  int nativeLength = 0;
  int dataType = kFieldUnknown;
  int dfPrecision = 0;
  int dfScale = 0;
  int relatedFile = 0;
  int relatedField = 0;
  int fieldIndex = 0;
  int offset = 0;
  int changed = 0;
  int startOverlap = 0;
  int endOverlap = 0;
  int nullable = 0;
  int startOffSet = 0;
  int endOffSet = 0;
  int assigned = 0;
  int isComputed = 0;
  int nativeField = -1;
  int nativeDataType = 0;
  int inverseKeyField = -1;
  int inverseKeySlots[3] = {-1, -1, -1};  // upper case, descending, upper case descending
  int partialOverlap = 0;
  int isIdentity = 0;
  int sendLongData = 0;
  int twoDigitYear = 0;      // DISPLAY_TWO_DIGIT_YEAR of the field
  int loadedRow = -1;        // the row (TableFile::rowGeneration) the value was taken from
  bool holdsNull = false;    // the value taken from the row (found or saved) is SQL NULL
  int textSegments = 0;      // TEXT_NUMBER_SEGMENTS
  int defaultIsRaw = 0;      // the default could not be converted and is kept as the server gave it
  int defaultIsExpression = 0;  // the default is an expression the server evaluates, not a value
  bool removed = false;         // in a restructure's working copy: the field is to be dropped
};

struct Relation {
  int field = 0;
  int relatedFile = 0;
  int relatedField = 0;
};

// A foreign key of the table on the server (an SQL relation).
enum RelationState : int { kRelationOnServer = 0, kRelationNew = 1, kRelationRemoved = 2 };
struct SqlRelation {
  std::string name;
  std::vector<std::string> columns;
  std::string parentSchema;
  std::string parentTable;
  std::vector<std::string> parentColumns;
  int deleteAction = 0;  // 1 CASCADE, 2 SET NULL, 4 RESTRICT, any other NO ACTION
  int state = kRelationOnServer;
};

// The header values of the table's INT file (or of a direct-form name).
struct IntBlock {
  std::string path;           // the INT file read, empty for a direct name
  std::string serverName;     // SERVER_NAME
  std::string databaseName;   // DB_NAME, DATABASE_SPACE_NAME
  std::string schemaName;     // SCHEMA_NAME
  std::string tableName;      // TABLE_NAME, DATABASE_NAME
  int hintState = 1;          // 0 when DISABLE_HINTS is 1
  std::string firstBodyLine;  // the first keyword line after the header
  int localDictionary = 0;    // LOCAL_DICTIONARY
  int encoding = -1;          // ENCODING_ID, -1 when absent
  int systemFile = 0;         // SYSTEM_FILE: 1 YES, 0 NO
  int fieldCount = 0;         // NUMBER_DF_FIELDS
};

// The host's date settings that shape field texts, taken once per find.
struct HostTextSettings {
  int dateOrder = 0;
  char dateSeparator = '/';
};

// The record buffer as it stood when the host's transaction began, taken at
// the transaction's first change of it; the abort puts it back.
struct BufferSnapshot {
  struct Field {
    std::string value;
    int valueState = kValueEmpty;
    int changed = 0;
    int assigned = 0;
    bool holdsNull = false;
    std::unique_ptr<PendingLob> pendingLob;
  };
  std::vector<Field> fields;
  std::vector<std::string> inverseKeyValues;
  int recordState = kRecordInactive;
  int changed = 0;
  // The identity of the buffer's row (as TableFile::savedRowKey); nothing when unknown.
  std::optional<std::vector<std::optional<std::string>>> rowKey;
  std::optional<HostTextSettings> foundTextSettings;
  // What the row was read with: a field not fetched then is read from the
  // server when it is next read.
  ColumnSet fetchedColumns;
};

struct LastFind {
  int index = -1;
  int mode = -1;
  int cursor = -1;
};

// Per-table values the application sets through the driver's table
// attributes; the structure, save and find code read them.
struct TableSettings {
  std::string constraintText;  // qlx_table_constraint
  int constraintState = 0;     // constraints are checked; overriding is refused meanwhile
  int overrideState = 0;
  std::string tablespace;
  int letterCasing = 2;        // 0 upper, 1 lower, 2 keep
  int recnumState = 0;
  int fetchMode = 0;
  int writeIndexNames = 1;     // the INT writer writes INDEX_NAME lines
  int icfState = 1;            // fetched-column optimisation for this table
  int scanBatchMax = -1;       // largest row limit a continued scan grows to; 0 = none, -1 = the driver's setting
};

struct TableFile {
  TableFile() = default;
  ~TableFile();
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;
  // How many tables were freed in the process so far: a pointer to a table
  // kept since the count last changed still points to a live one.
  static std::uint64_t freedCount() { return freedTables_; }
  static inline std::uint64_t freedTables_ = 0;

  const void* driverTable = nullptr;
  bool metadataPending = false;
  bool structureDefined = false;
  IntBlock intBlock;
  SqlTable* sqlTable = nullptr;
  TableFile* prevOpen = nullptr;
  TableFile* nextOpen = nullptr;
  ServerEntry* serverEntry = nullptr;
  int fileHandle = 0;
  std::string physicalName;
  std::unique_ptr<TableFile> restructureCopy;
  std::string tableName;
  std::string ownerName;
  std::string serverName;
  std::string databaseName;
  int databaseId = 0;
  std::vector<FieldDef> fields;            // numFields + 1 entries; entry 0 is RECNUM
  std::vector<InverseKeyDef> inverseKeys;  // numInvKFields entries
  std::vector<IndexDef> indexes;           // numIndexes + 1 entries; entry 0 is the row-identity index
  std::vector<Relation> relations;
  std::vector<SqlRelation> sqlRelations;   // read from the server when a structure bracket starts
  int numFieldsActual = 0;
  int recordState = kRecordInactive;
  int changed = 0;
  int primaryKey = -1;
  int primaryIndex = 0;
  int systemFile = 0;
  char* workBuffer = nullptr;  // the driver's shared work buffer; not owned
  int openedThroughInt = 0;
  int oemToAnsi = 0;
  int hasRecnumColumn = 0;
  std::vector<int> identityFields;
  int maxRows = 10;
  int definitionFromCache = 0;
  int staticTable = 0;
  int preserveRecnum = 0;
  int retrieveRecnum = 0;
  int retrieveRecByIndex = 0;
  int allowNull = 1;
  int lastOperation = 0;
  std::string sqlFilter;
  int sqlFilterActive = 0;
  int sqlFilterEq = 0;
  bool useRestructureCopy = false;
  bool fieldInsertRefused = false;  // a working copy: a field was to be inserted in the middle of an existing table
  LastFind lastFind;
  int scanBatchRows = 0;        // the row limit the current scan has grown to, 0 = not growing
  std::optional<HostTextSettings> foundTextSettings;  // the host's settings at the find of the current record
  // Open and INT-file settings.
  int oneRowMode = 0;           // each find fetches a single row
  int rowCaching = 0;           // LOCAL_CACHE, ROW_CACHING
  int epochYear = 0;            // EPOCH_YEAR for two-digit years
  long long epochValue = -1;    // the host's day number of 31 December 19<epoch>, -1 = none
  int twoDigitYear = 0;         // DISPLAY_TWO_DIGIT_YEAR of the table
  int systemFileAttribute = 0;  // AUTO_SYSTEM_FILE (DF_FILE_SYSTEM_FILE)
  int systemFieldAttribute = 0; // AUTO_SYSTEM_FIELD (DF_FILE_SYSTEM_FIELD)
  bool serverDefaulted = false;    // the server was not named at open: the INT writer leaves it out
  bool databaseDefaulted = false;  // likewise the database
  bool schemaDefaulted = false;    // likewise the schema
  int tableMode = 0;            // handed over by the login the table was opened on
  int rowGeneration = 0;        // counts the rows found; a field whose loadedRow differs is read from the row
  // The columns the current row was read with (its find's selection, widened
  // by refreshes); empty = every column. A field of another column waits in
  // kValueNotFetched.
  ColumnSet fetchedColumns;
  // The performance counters of this table's finds, by index * 6 + mode,
  // looked up once each (entries live as long as the process).
  std::vector<diag::CounterEntry*> findCounters;
  // The identity of the row a save left in the buffer (the values of the
  // row-identity index's columns; nothing = NULL), valid while
  // `savedKeyRow` equals `rowGeneration`; nothing there when the save could
  // not know it. Otherwise the found row's is in the row list. Update and
  // delete address the row by it, whatever the application changed in the
  // buffer since.
  std::optional<std::vector<std::optional<std::string>>> savedRowKey;
  int savedKeyRow = -1;
  int lastFindKind = 0;         // the cursor kind of the last find, for continuing its result
  bool lastFindLocked = false;  // the last find read with a row lock
  // The host's transaction. The snapshot is due for the tables open at its
  // start and taken at the first change of the buffer; it lives until the
  // transaction ends.
  bool snapshotDue = false;
  std::unique_ptr<BufferSnapshot> transactionSnapshot;
  int committed = 1;             // DF_FILE_COMMITTED: 0 from a transaction's start to its commit
  bool rereadRequired = false;   // a row was deleted in the last transaction: the next find starts afresh
  TableSettings settings;

  int numFields() const { return fields.empty() ? 0 : static_cast<int>(fields.size()) - 1; }
  // Whether `number` names a field of the table (0, the RECNUM slot, included).
  bool hasField(int number) const { return number >= 0 && number <= numFields(); }
  int numIndexes() const { return indexes.empty() ? 0 : static_cast<int>(indexes.size()) - 1; }
  int numInvKFields() const { return static_cast<int>(inverseKeys.size()); }
  // The index that identifies a row (DF_FILE_RECORD_IDENTITY).
  const IndexDef* rowIdentityIndex() const;
};

// A new, empty table for `driverTable`: maxRows 10, primaryKey -1, one RECNUM
// field and one row-identity index.
std::unique_ptr<TableFile> newTableFile(const void* driverTable, int fileHandle);

// Empties every value, resets the per-field states, drops pending
// large-object writes and makes the record inactive.
void clearRecordBuffer(TableFile& table);

// A deep copy of the structure for a restructure: fields, indexes with both
// segment lists, inverse keys (with empty values), identity list, relations,
// names. The copy is not linked into any open list and has no restructure copy.
std::unique_ptr<TableFile> makeRestructureCopy(const TableFile& table);

}  // namespace qlx
