#include "driver/structure_end.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <random>

#include "config/global_settings.h"
#include "diag/format_text.h"
#include "diag/trace.h"
#include "driver/driver_globals.h"
#include "driver/error_numbers.h"
#include "driver/host_services.h"
#include "driver/int_file_access.h"
#include "driver/report_error.h"
#include "driver/server_entry.h"
#include "driver/structure_bracket.h"
#include "driver/structure_relations.h"
#include "driver/table_open.h"
#include "driver/transactions.h"
#include "model/structure_edit.h"
#include "sqlengine/ddl_tables.h"
#include "sqlengine/foreign_keys.h"
#include "sqlengine/inverse_keys.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"
#include "tabledef/definition_cache.h"
#include "tabledef/int_file.h"

namespace qlx {
namespace {

using sqlengine::DdlRefused;

// Reported to the host as 25000 with its message.
struct Refusal {
  std::string message;
};

bool mayHoldTables(const std::string& database) {
  for (const char* system : {"information_schema", "mysql", "performance_schema", "sys"}) {
    if (strcasecmp(database.c_str(), system) == 0) return false;
  }
  return true;
}

// The table's letter casing, else the driver's; 2 keeps names as formed.
int letterCasing(const TableFile& table) {
  if (table.settings.letterCasing == 0 || table.settings.letterCasing == 1) return table.settings.letterCasing;
  int driver = config::driverSettings().tableCasing;
  return driver == 0 || driver == 1 ? driver : 2;
}

std::string baseName(const std::string& name) {
  std::size_t separator = name.find_last_of("/\\");
  std::string base = separator == std::string::npos ? name : name.substr(separator + 1);
  if (isIntFilePath(base)) base.resize(base.size() - 4);
  return base;
}

// Calls the progress callback; its non-zero answer cancels.
class Progress {
 public:
  explicit Progress(DfProgressCallback callback) : callback_(callback) {}
  void report(const std::string& message) const {
    diag::traceLine(diag::kTraceOperation, message);
    if (callback_ != nullptr && callback_(message.c_str(), 0) != 0) throw Refusal{"Execution has been canceled"};
  }

 private:
  DfProgressCallback callback_;
};

// The INT file trims its values: a name that begins or ends with a blank,
// or holds a control character, could not be found again.
void checkName(const std::string& name) {
  bool blankEnd = !name.empty() && (std::isspace(static_cast<unsigned char>(name.front())) != 0 ||
                                    std::isspace(static_cast<unsigned char>(name.back())) != 0);
  bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (name.empty() || blankEnd || control) throw Refusal{"Name cannot be kept in an INT file: '" + name + "'"};
}

void checkNames(const TableFile& table) {
  checkName(table.tableName);
  for (const FieldDef& field : table.fields) {
    if (!field.removed) checkName(field.fieldName);
  }
}

// The bracket's definition, completed: names cased, NOT NULL and defaults
// where indexes need them, inverse keys where the server cannot keep an
// index's order, and checked.
void completeForServer(TableFile& table, const TableFile* before, bool serverOrdersDescending) {
  int casing = letterCasing(table);
  diag::traceLine(diag::kTraceOperation, casing == 0   ? "Table Name Casing Upper"
                                         : casing == 1 ? "Table Name Casing Lower"
                                                       : "Table Name Casing Keep");
  // A new table's RECNUM has no column yet either.
  for (int number = before == nullptr ? 0 : 1; number <= table.numFields(); ++number) {
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    bool isNew = before == nullptr || number > before->numFields();
    if (isNew) field.fieldName = sqlengine::applyLetterCasing(field.fieldName, casing);
  }
  checkNames(table);
  if (table.hasRecnumColumn != 0) {
    for (int number = 1; number <= table.numFields(); ++number) {
      const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
      if (field.isIdentity != 0 && !field.removed) {
        throw Refusal{"A table with a RECNUM column cannot have another identity column: " + field.fieldName};
      }
    }
  }
  sqlengine::completeDefinition(table, before);
  relationsFromHost(table, before, casing);
  if (!sqlengine::chooseInverseKeys(table, serverOrdersDescending, false)) throw std::bad_alloc();
  // The row-identity index deleted: RECNUM identifies the rows again.
  const IndexDef* identity = table.rowIdentityIndex();
  if (identity != nullptr && identity->segments.empty() && table.primaryIndex > 0) {
    if (table.hasRecnumColumn == 0) throw Refusal{"The primary index of the table has no segments"};
    table.primaryIndex = 0;
  }
  if (const IndexDef* primary = table.rowIdentityIndex()) {
    for (const SegmentDef& segment : primary->segments) {
      if (!table.hasField(segment.segmentField)) continue;
      if (table.fields[static_cast<std::size_t>(segment.segmentField)].defaultIsExpression != 0) {
        throw Refusal{"Fields from Primary Index cannot have a function default value assigned to them"};
      }
    }
  }
}

// The definition the INT file describes: removed fields gone, every index
// with segments named as the server knows it.
void prepareForIntFile(TableFile& table, const TableFile* before, int casing) {
  // A new or changed field's native length is the server's to tell at the reopen.
  for (int number = 1; number <= table.numFields(); ++number) {
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    const FieldDef* old = before != nullptr && number <= before->numFields()
                              ? &before->fields[static_cast<std::size_t>(number)]
                              : nullptr;
    if (old != nullptr && old->fieldLength == field.fieldLength && old->dataType == field.dataType &&
        old->dfScale == field.dfScale) {
      continue;
    }
    field.nativeLength = 0;
    if (field.dataType == kFieldNumeric) field.dfPrecision = field.fieldLength;
  }
  dropRemovedFields(table);
  for (int i = 1; i <= table.numIndexes(); ++i) {
    IndexDef& index = table.indexes[static_cast<std::size_t>(i)];
    if (index.segments.empty()) {
      index.nativeName.clear();
      index.nativeCreated = 0;
      continue;
    }
    index.nativeName = sqlengine::indexName(table, i, casing);
    index.nativeCreated = 1;
    index.declaredSegments = index.segments;
  }
}

// The INT file of the new definition, written beside its place before the
// server is touched (so that a file that cannot be written stops the change
// first) and put in place once the server holds the definition. Removed
// again when it never is.
class StagedIntFile {
 public:
  StagedIntFile() = default;
  StagedIntFile(const StagedIntFile&) = delete;
  StagedIntFile& operator=(const StagedIntFile&) = delete;
  ~StagedIntFile() {
    if (!staged_.empty()) std::remove(staged_.c_str());
  }

  void stage(const TableFile& table, const std::string& path) {
    std::string text = tabledef::intFileText(table);
    if (auto line = tabledef::intFileOverlongLine(text)) {
      throw Refusal{formatText("%s : %s", tabledef::kIntLineTooLong, line->c_str())};
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
      throw Refusal{"Cannot create INT file " + path + ": it is a folder"};
    // Still an INT file name, so that the table can be opened by it.
    std::string staged = path.substr(0, path.size() - 4) + ".qlx-new.int";
    tabledef::IntFileHost quiet = intFileHost();
    quiet.reportError = nullptr;
    if (tabledef::writeIntFile(table, staged, quiet) != 0) throw Refusal{"Cannot create INT file " + path};
    staged_ = staged;
    path_ = path;
  }

  // Puts the file in place; the name to open the table by. When it cannot
  // take its place, that is reported and the staged file stays: it is the
  // only one that describes the server's table now.
  std::string commit() {
    if (staged_.empty()) return path_;
    std::string staged = std::move(staged_);
    staged_.clear();
    if (std::rename(staged.c_str(), path_.c_str()) != 0) {
      reportError(kErrGeneral, "Cannot replace INT file " + path_ + "; the new definition is in " + staged);
      return staged;
    }
    return path_;
  }

 private:
  std::string staged_;
  std::string path_;
};

// A name no table of the database has, for the moment a table is replaced.
std::string stagingName(const char* kind) {
  static std::mt19937_64 random{std::random_device{}()};
  return formatText("qlx_%s_%016llx", kind, static_cast<unsigned long long>(random()));
}

class StructureEnd {
 public:
  StructureEnd(int file, WorkingCopy copy, DfProgressCallback progress)
      : file_(file),
        copy_(std::move(copy.table)),
        progress_(progress),
        open_(copy.newTable ? nullptr : static_cast<TableFile*>(host::driverData(file, 0))) {}

  void run(const std::string& tableName) {
    auto* connection = connectionOf(*copy_);
    if (connection == nullptr || !reconnectIfLost(*connection)) {
      if (connection == nullptr) reportErrorNumber(kErrConnectionLost);
      return;
    }
    connection_ = connection;
    try {
      if (copy_->fieldInsertRefused) throw Refusal{"Can't restructure File"};
      if (hostTransactionOpen()) throw Refusal{"Table structure cannot be changed inside a transaction"};
      if (open_ == nullptr) {
        createTable(tableName);
      } else {
        restructure();
      }
    } catch (const Refusal& refusal) {
      reportError(kErrGeneral, refusal.message);
    } catch (const DdlRefused& refusal) {
      reportError(kErrGeneral, refusal.what());
    } catch (const std::bad_alloc&) {
      reportErrorNumber(kErrOutOfMemory);
    }
  }

 private:
  sqlengine::DdlSettings ddlSettings() const {
    sqlengine::DdlSettings settings;
    settings.quoteLiteral = [this](std::string_view value) { return connection_->quoteLiteral(value); };
    settings.letterCasing = letterCasing(*copy_);
    settings.serverOrdersDescending = serverOrdersDescending();
    return settings;
  }

  bool serverOrdersDescending() const {
    return g_descendingSupportOverride ? *g_descendingSupportOverride : connection_->supportsFeature(1);
  }

  // Runs one statement; false after reporting the connection's error.
  bool execute(const std::string& sql) {
    if (sqlengine::runTextStatement(*connection_, sql)) return true;
    reportConnectionError(*connection_);
    return false;
  }

  // Writes the inverse columns of the fields (none: no definition needed);
  // false after reporting the error.
  bool fillInverse(const TableFile* definition, const std::vector<int>& fields) {
    if (fields.empty() || sqlengine::fillInverseColumns(*connection_, *definition, fields)) return true;
    reportConnectionError(*connection_);
    return false;
  }

  void createTable(const std::string& tableName) {
    TableFile& table = *copy_;
    std::string name = baseName(tableName.empty() ? table.tableName : tableName);
    if (name.empty()) throw Refusal{"A new table needs a name"};
    if (!mayHoldTables(table.databaseName)) {
      throw Refusal{formatText("Database %s cannot be used to create a table", table.databaseName.c_str())};
    }
    int casing = letterCasing(table);
    table.tableName = sqlengine::applyLetterCasing(name, casing);
    if (connection_->selectDatabase(table.databaseName) < 0 || connection_->lastError().nativeCode != 0) {
      return reportConnectionError(*connection_);
    }
    completeForServer(table, nullptr, serverOrdersDescending());
    sqlengine::DdlSettings settings = ddlSettings();
    std::string create = sqlengine::createTableStatement(table, settings);
    prepareForIntFile(table, nullptr, casing);
    table.databaseDefaulted = false;
    std::string intPath = tabledef::intFilePlacement(name + ".int", intFileHost());
    StagedIntFile intFile;
    intFile.stage(table, intPath);

    Progress progress(progress_);
    progress.report(formatText("Creating new Table %s", table.tableName.c_str()));
    progress.report(formatText("Creating new Indexes for Table %s", table.tableName.c_str()));
    for (int i = 1; i <= table.numIndexes(); ++i) {
      if (!table.indexes[static_cast<std::size_t>(i)].segments.empty()) {
        progress.report("Creating Index " + table.indexes[static_cast<std::size_t>(i)].nativeName);
      }
    }
    bool replacing = connection_->tableExists(table.tableName);
    if (replacing) {
      checkOtherHandles(table);
      // Another table's foreign key would follow the old table out and keep it.
      auto referenced = sqlengine::isReferencedByOthers(*connection_, table.databaseName, table.tableName);
      if (!referenced) return reportConnectionError(*connection_);
      if (*referenced) {
        throw Refusal{formatText("Table %s cannot be replaced: foreign keys of other tables refer to it",
                                 table.tableName.c_str())};
      }
    }
    if (!replacing) {
      if (!execute(create)) return;
    } else {
      diag::traceLine(diag::kTraceOperation, formatText("Replacing existing table %s", table.tableName.c_str()));
      if (!replaceTable(table, create)) return;
    }
    reopen(table, intFile.commit());
  }

  // Creates the new table beside the old one and swaps them in one RENAME,
  // so that a definition the server refuses leaves the old table and its
  // rows. The old table's own foreign keys hold names the new table's may
  // take: they are dropped first and put back when the new table cannot be made.
  bool replaceTable(const TableFile& table, std::string create) {
    std::string target = sqlengine::qualifiedTableName(table.databaseName, table.tableName);
    std::string createdName = sqlengine::qualifiedTableName(table.databaseName, stagingName("new"));
    std::string retiredName = sqlengine::qualifiedTableName(table.databaseName, stagingName("old"));
    auto ownKeys = sqlengine::readForeignKeys(*connection_, table.databaseName, table.tableName);
    if (!ownKeys) return reportConnectionError(*connection_), false;
    std::string dropOwn, restoreOwn;
    for (const SqlRelation& key : *ownKeys) {
      dropOwn += (dropOwn.empty() ? " DROP FOREIGN KEY " : ", DROP FOREIGN KEY ") + sqlengine::quoteIdentifier(key.name);
      restoreOwn += (restoreOwn.empty() ? " ADD " : ", ADD ") + sqlengine::foreignKeyClause(key);
    }
    auto restore = [&] {
      if (!restoreOwn.empty()) sqlengine::runTextStatement(*connection_, "ALTER TABLE " + target + restoreOwn);
    };
    if (!dropOwn.empty() && !execute("ALTER TABLE " + target + dropOwn)) return false;
    create.replace(0, std::string("CREATE TABLE ").size() + target.size(), "CREATE TABLE " + createdName);
    if (!execute(create)) return restore(), false;
    if (!execute("RENAME TABLE " + target + " TO " + retiredName + ", " + createdName + " TO " + target)) {
      sqlengine::runTextStatement(*connection_, "DROP TABLE IF EXISTS " + createdName);
      return restore(), false;
    }
    return execute("DROP TABLE " + retiredName);
  }


  // Reopening drops the record buffers of the other handles on the table: one
  // with changes not saved stops the restructure instead.
  void checkOtherHandles(const TableFile& table) const {
    for (const TableFile* other : otherHandlesOn(table.databaseName, table.tableName, file_)) {
      if (other->recordState == kRecordChanged) {
        throw Refusal{
            formatText("Table %s has changes not saved under file %d", table.tableName.c_str(), other->fileHandle)};
      }
    }
  }


  void restructure() {
    TableFile& table = *copy_;
    checkOtherHandles(*open_);
    int casing = letterCasing(table);
    completeForServer(table, open_, serverOrdersDescending());
    sqlengine::DdlSettings settings = ddlSettings();
    sqlengine::RestructurePlan plan = sqlengine::restructurePlan(*open_, table, settings);
    // The fills work on the definition with the fields still at their numbers:
    // before the ALTER its columns still have their old names.
    std::unique_ptr<TableFile> fillAfterAlter = plan.fieldsToRefill.empty() ? nullptr : makeRestructureCopy(table);
    std::unique_ptr<TableFile> fillBeforeAlter = plan.fieldsToFill.empty() ? nullptr : makeRestructureCopy(table);
    for (int number = 1; fillBeforeAlter && number <= std::min(open_->numFields(), fillBeforeAlter->numFields());
         ++number) {
      auto at = static_cast<std::size_t>(number);
      fillBeforeAlter->fields[at].fieldName = open_->fields[at].fieldName;
    }
    TableFile& final = table;
    prepareForIntFile(final, open_, casing);
    bool throughInt = isIntFilePath(open_->physicalName);
    StagedIntFile intFile;
    if (throughInt) intFile.stage(final, open_->physicalName);

    Progress progress(progress_);
    progress.report(formatText("Restructuring Table %s", final.tableName.c_str()));
    progress.report("Checking Indexes for restructuring needs");
    for (const std::string& message : plan.progress) progress.report(message);
    for (const std::string& update : plan.adjustments) {
      if (!execute(update)) return;
    }
    if (!plan.addInverseColumns.empty()) {
      if (!execute(plan.addInverseColumns)) return;
      if (!fillInverse(fillBeforeAlter.get(), plan.fieldsToFill) || (!plan.alter.empty() && !execute(plan.alter))) {
        // The error is reported; the columns added for the new definition go again.
        sqlengine::runTextStatement(*connection_, plan.dropInverseColumns);
        return;
      }
    } else if (!plan.alter.empty() && !execute(plan.alter)) {
      return;
    }
    // The server has the new definition now: a refill that fails is reported,
    // and the INT file and the handle follow the server all the same.
    fillInverse(fillAfterAlter.get(), plan.fieldsToRefill);
    reopen(final, throughInt ? intFile.commit() : open_->physicalName);
  }

  // The server has the new definition: the handle opens it, and every other
  // handle on the same table opens it again, so none keeps the old columns.
  void reopen(const TableFile& final, const std::string& name) {
    // Handle and name first: each reopen frees the table it replaces.
    std::vector<std::pair<int, std::string>> others;
    for (const TableFile* other : otherHandlesOn(final.databaseName, final.tableName, file_)) {
      others.emplace_back(other->fileHandle, other->physicalName);
    }
    tabledef::DefinitionCache::instance().clear();
    openTable(name, file_);
    for (const auto& [handle, physicalName] : others) openTable(physicalName, handle);
  }

  int file_;
  std::unique_ptr<TableFile> copy_;
  DfProgressCallback progress_;
  TableFile* open_;
  sqlengine::ServerConnection* connection_ = nullptr;
};

}  // namespace

void endStructure(int file, int options, const std::string& tableName, DfProgressCallback progress) {
  diag::traceLine(diag::kTraceCall, formatText("structure_end [%d] [%d] [%s] [0]", file, options, tableName.c_str()));
  WorkingCopy copy = takeWorkingCopy(file);
  if (!copy.table) return reportErrorNumber(kErrNoTableFile);
  StructureEnd(file, std::move(copy), progress).run(tableName);
}

}  // namespace qlx
