/*
 * Renumbers fields in a table definition when a field is inserted or when removed fields are
 * dropped. Both public edits build a map from old field numbers to new ones and pass it to
 * renumber, so segments, overlaps, relations and inverse keys follow the fields. They then reshape
 * the fields vector and rewrite every fieldNum from its position. relinkInverseKeys runs last
 * because it reads the inverse keys' field numbers after they have been renumbered.
 */
#include "model/structure_edit.h"

#include <algorithm>
#include <vector>

namespace qlx {
namespace {

// Applies `newNumber` (old field number -> new one, -1 = gone) to everything
// that names a field.
void renumber(TableFile& table, const std::vector<int>& newNumber) {
  // Numbers outside the map pass through unchanged, so a stray or negative number stays as it was;
  // a mapped -1 marks a dropped field.
  auto map = [&](int number) {
    if (number < 0 || number >= static_cast<int>(newNumber.size())) return number;
    return newNumber[static_cast<std::size_t>(number)];
  };
  for (IndexDef& index : table.indexes) {
    for (auto* list : {&index.segments, &index.declaredSegments}) {
      // Segments on a dropped field are erased before the rest are renumbered, in both the in-use
      // and the declared list.
      std::erase_if(*list, [&](const SegmentDef& segment) { return map(segment.segmentField) < 0; });
      for (SegmentDef& segment : *list) segment.segmentField = map(segment.segmentField);
    }
  }
  for (FieldDef& field : table.fields) {
    // An overlap bound of 0 means none and is left alone; a bound on a dropped field becomes 0
    // rather than -1.
    if (field.startOverlap > 0) field.startOverlap = std::max(map(field.startOverlap), 0);
    if (field.endOverlap > 0) field.endOverlap = std::max(map(field.endOverlap), 0);
  }
  std::erase_if(table.relations, [&](const Relation& relation) { return map(relation.field) < 0; });
  for (Relation& relation : table.relations) relation.field = map(relation.field);
  // Inverse keys are not erased here: a dropped field's key gets -1, and relinkInverseKeys removes
  // it.
  for (InverseKeyDef& key : table.inverseKeys) key.invFromFieldNum = map(key.invFromFieldNum);
}

// Rebuilds every field's inverse-key slots from the keys' own field numbers.
void relinkInverseKeys(TableFile& table) {
  // Keys carrying -1 from renumber go first, so the slots below hold positions in the shortened
  // list.
  std::erase_if(table.inverseKeys, [](const InverseKeyDef& key) { return key.invFromFieldNum < 0; });
  for (FieldDef& field : table.fields) {
    std::fill(std::begin(field.inverseKeySlots), std::end(field.inverseKeySlots), -1);
    field.inverseKeyField = -1;
  }
  for (std::size_t i = 0; i < table.inverseKeys.size(); ++i) {
    const InverseKeyDef& key = table.inverseKeys[i];
    if (!table.hasField(key.invFromFieldNum)) continue;
    FieldDef& field = table.fields[static_cast<std::size_t>(key.invFromFieldNum)];
    // Slot 0 when the key is not descending, 1 when descending without case, 2 when descending
    // upper case; a later key for the same slot overwrites an earlier one, while inverseKeyField
    // keeps the first key found.
    int slot = key.inverseKey != 0 ? (key.caseSegment != 0 ? 2 : 1) : 0;
    field.inverseKeySlots[slot] = static_cast<int>(i);
    if (field.inverseKeyField < 0) field.inverseKeyField = static_cast<int>(i);
  }
}

}  // namespace

void insertField(TableFile& table, int position, FieldDef field) {
  // Entry 0 is the RECNUM slot, so the new field lands at 1 at the earliest and just past the last
  // field at most.
  position = std::clamp(position, 1, table.numFields() + 1);
  std::vector<int> newNumber(table.fields.size());
  for (std::size_t number = 0; number < newNumber.size(); ++number) {
    int n = static_cast<int>(number);
    // With fields 0..3 and position 2 the map is [0,1,3,4]: old field 2 becomes 3 and the new
    // field takes number 2.
    newNumber[number] = n >= position ? n + 1 : n;
  }
  renumber(table, newNumber);
  table.fields.insert(table.fields.begin() + position, std::move(field));
  for (int number = 0; number <= table.numFields(); ++number)
    table.fields[static_cast<std::size_t>(number)].fieldNum = number;
  relinkInverseKeys(table);
}

void dropRemovedFields(TableFile& table) {
  std::vector<int> newNumber(table.fields.size());
  int next = 0;
  for (std::size_t number = 0; number < table.fields.size(); ++number) {
    // Field 0 is never dropped. With fields 0..3 and field 2 removed the map is [0,1,-1,2], and
    // next ends at 3, the number of entries kept.
    newNumber[number] = table.fields[number].removed && number > 0 ? -1 : next++;
  }
  renumber(table, newNumber);
  std::vector<FieldDef> kept;
  kept.reserve(static_cast<std::size_t>(next));
  for (std::size_t number = 0; number < table.fields.size(); ++number) {
    if (newNumber[number] >= 0) kept.push_back(std::move(table.fields[number]));
  }
  table.fields = std::move(kept);
  for (int number = 0; number <= table.numFields(); ++number)
    table.fields[static_cast<std::size_t>(number)].fieldNum = number;
  relinkInverseKeys(table);
}

}  // namespace qlx
