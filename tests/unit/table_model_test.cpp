/*
 * Tests the table model: the defaults newTableFile sets, what clearRecordBuffer resets, and how
 * deep makeRestructureCopy copies. The tests use the customer fixture and a counted pending
 * large-object write. That write's live count shows whether a write was freed, kept or cloned.
 */
#include "model/table_file.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace qlx {
namespace {

// Each construction adds one to the shared counter and each destruction removes one, so after a
// call the counter tells how many pending writes still exist. clone builds a new counted instance,
// so any copying would raise the count too.
struct CountedLob : PendingLob {
  explicit CountedLob(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedLob() override { --*alive_; }
  bool replacesRowValue() const override { return true; }
  bool apply(TableFile&, int) override { return true; }
  std::unique_ptr<PendingLob> clone() const override { return std::make_unique<CountedLob>(alive_); }
  int* alive_;
};

TEST(TableModel, NewTablesStartWithTheOpenDefaults) {
  auto table = newTableFile(nullptr, 3);
  EXPECT_EQ(table->fileHandle, 3);
  EXPECT_EQ(table->maxRows, 10);
  EXPECT_EQ(table->primaryKey, -1);
  EXPECT_EQ(table->allowNull, 1);
  EXPECT_EQ(table->numFields(), 0);
  EXPECT_EQ(table->numIndexes(), 0);
  EXPECT_EQ(table->recordState, kRecordInactive);
}

TEST(TableModel, ClearingTheBufferEmptiesValuesStatesAndPendingLargeObjects) {
  auto table = test::customerTable();
  int alive = 0;
  for (auto& field : table->fields) {
    field.value = "x";
    field.valueState = kValueLoaded;
    field.changed = field.assigned = 1;
  }
  table->fields[2].pendingLob = std::make_unique<CountedLob>(&alive);
  table->inverseKeys[0].value = "X";
  table->recordState = kRecordChanged;
  table->changed = 1;

  clearRecordBuffer(*table);

  // Zero means clearRecordBuffer destroyed the write the field owned rather than leaving it in
  // place.
  EXPECT_EQ(alive, 0) << "the pending large-object write must be freed";
  for (const auto& field : table->fields) {
    EXPECT_TRUE(field.value.empty());
    EXPECT_EQ(field.valueState, kValueEmpty);
    EXPECT_EQ(field.changed, 0);
    EXPECT_EQ(field.assigned, 0);
  }
  EXPECT_TRUE(table->inverseKeys[0].value.empty());
  EXPECT_EQ(table->recordState, kRecordInactive);
  EXPECT_EQ(table->changed, 0);
}

TEST(TableModel, RestructureCopyIsDeepAndStartsWithEmptyInverseKeyValues) {
  auto table = test::customerTable();
  int alive = 0;
  table->fields[2].pendingLob = std::make_unique<CountedLob>(&alive);
  table->inverseKeys[0].value = "SMITH";
  table->relations.push_back({2, 9, 1});
  table->identityFields.push_back(1);

  auto copy = makeRestructureCopy(*table);

  ASSERT_EQ(copy->numFields(), table->numFields());
  ASSERT_EQ(copy->numIndexes(), table->numIndexes());
  EXPECT_TRUE(copy->inverseKeys[0].value.empty());
  EXPECT_EQ(copy->fields[2].pendingLob, nullptr) << "a pending write stays with the open table";
  EXPECT_EQ(copy->relations.size(), 1u);
  EXPECT_EQ(copy->identityFields, table->identityFields);
  EXPECT_EQ(copy->physicalName, table->physicalName);
  EXPECT_EQ(copy->restructureCopy, nullptr);
  EXPECT_EQ(copy->nextOpen, nullptr);

  // Edits to the copy's field name, segment, declared segments and index name must leave the
  // original unchanged, which shows these are copied rather than shared.
  copy->fields[2].fieldName = "RENAMED";
  copy->indexes[2].segments[0].segmentField = 3;
  copy->indexes[2].declaredSegments.clear();
  copy->indexes[2].nativeName = "other";
  EXPECT_EQ(table->fields[2].fieldName, "NAME");
  EXPECT_EQ(table->indexes[2].segments[0].segmentField, 2);
  EXPECT_EQ(table->indexes[2].declaredSegments.size(), 2u);
  EXPECT_EQ(table->indexes[2].nativeName, "customer_INDEX02");
  EXPECT_EQ(table->inverseKeys[0].value, "SMITH");
  // Still 1 means the copy cloned no write and the original's write survived both the copy and the
  // edits.
  EXPECT_EQ(alive, 1);
}

}  // namespace
}  // namespace qlx
