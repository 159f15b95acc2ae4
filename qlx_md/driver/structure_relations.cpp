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

// The fields' relations: the INT file and the attributes keep them on the fields.
std::vector<Relation> relationsOf(const TableFile& table) {
  std::vector<Relation> relations;
  for (int number = 1; number <= table.numFields(); ++number) {
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    // Related field 0 is the related file's RECNUM.
    if (field.relatedFile != 0) relations.push_back({number, field.relatedFile, field.relatedField});
  }
  return relations;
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
  bool recnum = relation.relatedField == 0 && parent->hasRecnumColumn != 0;
  if (field.nativeField < 0 && !recnum) return std::nullopt;
  return std::pair{parent, field.fieldName};
}

}  // namespace

// Relations the bracket added become foreign keys to the related file's
// table; one it took away, or whose field it removed, drops the foreign key
// that served it.
void relationsFromHost(TableFile& table, const TableFile* before, int casing) {
  const std::vector<Relation> old = before != nullptr ? relationsOf(*before) : std::vector<Relation>{};
  const std::vector<Relation> now = relationsOf(table);
  // A removed field's column takes its keys with it.
  for (int number = 1; before != nullptr && number <= std::min(table.numFields(), before->numFields()); ++number) {
    if (!table.fields[static_cast<std::size_t>(number)].removed) continue;
    const std::string& column = before->fields[static_cast<std::size_t>(number)].fieldName;
    for (SqlRelation& relation : table.sqlRelations) {
      bool uses = std::any_of(relation.columns.begin(), relation.columns.end(),
                              [&](const std::string& c) { return strcasecmp(c.c_str(), column.c_str()) == 0; });
      if (uses) relation.state = kRelationRemoved;
    }
  }
  // A field has one relation: the key over its column alone served the one taken away.
  for (const Relation& relation : old) {
    if (contains(now, relation) || !before->hasField(relation.field)) continue;
    const std::string& column = before->fields[static_cast<std::size_t>(relation.field)].fieldName;
    for (SqlRelation& sql : table.sqlRelations) {
      if (sql.state == kRelationOnServer && sql.columns.size() == 1 &&
          strcasecmp(sql.columns[0].c_str(), column.c_str()) == 0) {
        sql.state = kRelationRemoved;
      }
    }
  }
  for (const Relation& relation : now) {
    if (contains(old, relation) || !table.hasField(relation.field)) continue;
    const FieldDef& field = table.fields[static_cast<std::size_t>(relation.field)];
    if (field.removed || field.dataType == kFieldOverlap) continue;
    if (host::driverData(relation.relatedFile, 0) == nullptr) {
      throw sqlengine::DdlRefused(
          formatText("Related file %d of field %s is not open", relation.relatedFile, field.fieldName.c_str()));
    }
    auto parent = parentOf(relation);
    if (!parent) {
      throw sqlengine::DdlRefused(formatText("Related field %d of file %d (for field %s) has no column",
                                             relation.relatedField, relation.relatedFile, field.fieldName.c_str()));
    }
    // The driver reads back only keys whose parent is in the table's own database.
    if (parent->first->serverEntry != table.serverEntry ||
        strcasecmp(parent->first->databaseName.c_str(), table.databaseName.c_str()) != 0) {
      throw sqlengine::DdlRefused(formatText("Related file %d of field %s is not in the table's database",
                                             relation.relatedFile, field.fieldName.c_str()));
    }
    SqlRelation sql;
    std::string base = formatText("%s_FK%02d", table.tableName.c_str(), relation.field);
    sql.name = sqlengine::applyLetterCasing(base, casing);
    for (int suffix = 2;
         std::any_of(table.sqlRelations.begin(), table.sqlRelations.end(),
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
