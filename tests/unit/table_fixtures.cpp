/*
 * Builds the in-memory customer table used by the unit tests, with four fields, one inverse key
 * over NAME and three indexes, and no server involved. Three small helpers fill FieldDef,
 * SegmentDef and IndexDef with common settings. customerTable then adjusts only the members that
 * differ per field.
 */
#include "table_fixtures.h"

namespace qlx::test {
namespace {

FieldDef field(int number, const char* name, int type, int length) {
  FieldDef f;
  f.fieldNum = number;
  f.fieldName = name;
  f.dataType = type;
  f.fieldLength = length;
  f.bufferLength = length;
  f.nativeLength = length;
  // Native positions count from 0 while field numbers count from 1, so field 1 maps to native
  // field 0. The overlap field later overrides this with -1.
  f.nativeField = number - 1;
  return f;
}

SegmentDef segment(int field, int ignoreCase = 0, int descending = 0, int inverseKey = -1) {
  SegmentDef s;
  s.segmentField = field;
  s.segmentCase = ignoreCase;
  s.segmentDirection = descending;
  s.inverseKeyField = inverseKey;
  return s;
}

IndexDef index(int native, const char* name, std::vector<SegmentDef> segments) {
  IndexDef i;
  i.nativeIndex = native;
  i.nativeName = name;
  // declaredSegments must be copied before segments is moved from, or it would receive an emptied
  // vector.
  i.declaredSegments = segments;
  i.segments = std::move(segments);
  i.unique = 1;
  return i;
}

}  // namespace

std::unique_ptr<TableFile> customerTable(int fileHandle) {
  static const int kDriverTable = 0;
  // The static keeps the passed address valid for as long as the table may hold it.
  auto table = newTableFile(&kDriverTable, fileHandle);
  table->physicalName = "data/customer.int";
  table->serverName = "sandbox";
  table->databaseName = "qlx_test";
  table->tableName = "customer";
  table->openedThroughInt = 1;
  table->numFieldsActual = 4;
  table->primaryIndex = 0;

  FieldDef id = field(1, "CUSTOMER_ID", kFieldNumeric, 6);
  id.nativeDataType = 3;
  id.fieldIndex = 1;
  FieldDef name = field(2, "NAME", kFieldAscii, 30);
  name.nativeDataType = 253;
  name.nullable = 1;
  name.hasDefaultValue = true;
  name.defaultValue = "none";
  // Links NAME to inverseKeys[0], the only inverse key, which is built from field 2.
  name.inverseKeyField = 0;
  name.inverseKeySlots[0] = 0;
  FieldDef birth = field(3, "BIRTH", kFieldDate, 10);
  birth.nativeDataType = 10;
  birth.offset = 37;
  FieldDef overlap = field(4, "NAME_ID", kFieldOverlap, 10);
  overlap.nativeField = -1;
  overlap.startOverlap = 1;
  overlap.endOverlap = 2;
  overlap.startOffSet = 0;
  overlap.endOffSet = 4;
  overlap.partialOverlap = 1;
  table->fields.push_back(id);
  table->fields.push_back(name);
  table->fields.push_back(birth);
  table->fields.push_back(overlap);

  InverseKeyDef invc;
  invc.invkName = "NAME_INVC";
  invc.invFromFieldNum = 2;
  invc.bufferLength = 120;
  invc.fieldLength = 30;
  invc.nativeField = 4;
  invc.caseSegment = 1;
  table->inverseKeys.push_back(invc);

  // Slot 0 is assigned in place, so newTableFile must already provide it; indexes 1 and 2 are
  // appended after it.
  table->indexes[0] = index(0, "PRIMARY", {segment(1)});
  table->indexes.push_back(index(0, "PRIMARY", {segment(1)}));
  table->indexes.push_back(index(1, "customer_INDEX02", {segment(2, 1, 0, 0), segment(1, 0, 1)}));
  return table;
}

}  // namespace qlx::test
