#include "driver/structure_relations.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "diag/format_text.h"
#include "driver/host_services.h"
#include "driver/table_lookup.h"
#include "sqlengine/ddl_columns.h"

namespace qlx {
namespace {

bool sameRelation(const Relation& a, const Relation& b) {
  return a.field == b.field && a.relatedFile == b.relatedFile && a.relatedField == b.relatedField;
}

bool contains(const std::vector<Relation>& relations, const Relation& relation) {
  return std::any_of(relations.begin(), relations.end(), [&](const Relation& r) { return sameRelation(r, relation); });
}

// The table open under the relation's related file, and the column of its related field.
std::optional<std::pair<const TableFile*, std::string>> parentOf(const Relation& relation) {
  if (host::driverData(relation.relatedFile, 0) == nullptr) return std::nullopt;
  const TableFile* parent = lookupTableFile(relation.relatedFile, true);
  if (parent == nullptr || !parent->hasField(relation.relatedField)) return std::nullopt;
  const FieldDef& field = parent->fields[static_cast<std::size_t>(relation.relatedField)];
  if (field.nativeField < 0) return std::nullopt;
  return std::pair{parent, field.fieldName};
}

}  // namespace

// Relations the bracket added become foreign keys to the related file's
// table; one it took away, or whose field it removed, drops the foreign key
// that served it.
void relationsFromHost(TableFile& table, const TableFile* before, int casing) {
  static const std::vector<Relation> kNone;
  const std::vector<Relation>& old = before != nullptr ? before->relations : kNone;
  for (SqlRelation& relation : table.sqlRelations) {
    for (const std::string& column : relation.columns) {
      for (const FieldDef& field : table.fields) {
        if (field.removed && before != nullptr && before->hasField(field.fieldNum) &&
            strcasecmp(before->fields[static_cast<std::size_t>(field.fieldNum)].fieldName.c_str(), column.c_str()) == 0) {
          relation.state = kRelationRemoved;
        }
      }
    }
  }
  for (const Relation& relation : old) {
    if (contains(table.relations, relation)) continue;
    auto parent = parentOf(relation);
    if (!parent || !before->hasField(relation.field)) continue;
    const std::string& column = before->fields[static_cast<std::size_t>(relation.field)].fieldName;
    for (SqlRelation& sql : table.sqlRelations) {
      if (sql.columns.size() == 1 && strcasecmp(sql.columns[0].c_str(), column.c_str()) == 0 &&
          strcasecmp(sql.parentTable.c_str(), parent->first->tableName.c_str()) == 0) {
        sql.state = kRelationRemoved;
      }
    }
  }
  for (const Relation& relation : table.relations) {
    if (contains(old, relation) || !table.hasField(relation.field)) continue;
    const FieldDef& field = table.fields[static_cast<std::size_t>(relation.field)];
    if (field.removed || field.dataType == kFieldOverlap) continue;
    auto parent = parentOf(relation);
    if (!parent) {
      throw sqlengine::DdlRefused(
          formatText("Related file %d of field %s is not open", relation.relatedFile, field.fieldName.c_str()));
    }
    if (parent->first->serverEntry != table.serverEntry) {
      throw sqlengine::DdlRefused(formatText("Related file %d of field %s is on another server",
                                             relation.relatedFile, field.fieldName.c_str()));
    }
    SqlRelation sql;
    std::string base = formatText("%s_FK%02d", table.tableName.c_str(), relation.field);
    sql.name = sqlengine::applyLetterCasing(base, casing);
    for (int suffix = 2; std::any_of(table.sqlRelations.begin(), table.sqlRelations.end(),
                                     [&](const SqlRelation& r) { return strcasecmp(r.name.c_str(), sql.name.c_str()) == 0; });
         ++suffix) {
      sql.name = sqlengine::applyLetterCasing(base + "_" + std::to_string(suffix), casing);
    }
    sql.columns = {field.fieldName};
    sql.parentSchema = parent->first->databaseName;
    sql.parentTable = parent->first->tableName;
    sql.parentColumns = {parent->second};
    sql.state = kRelationNew;
    table.sqlRelations.push_back(std::move(sql));
  }
}

}  // namespace qlx
