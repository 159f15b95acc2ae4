/*
 * Tests the process-wide definition cache. Storing a table keeps a copy of its structure with the
 * record cleared. Each lookup hands back a new copy, so edits on either side never reach the kept
 * entry. Mode 2 neither keeps nor answers, and clear() forgets every entry.
 */
#include "tabledef/definition_cache.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace qlx::tabledef {
namespace {

class DefinitionCacheTest : public ::testing::Test {
 protected:
  // The cache is a single shared instance, so each test puts back its contents, mode and reload
  // flag for the next one.
  void TearDown() override {
    cache().clear();
    cache().setMode(0);
    cache().setReloadOnOpen(false);
  }
  static DefinitionCache& cache() { return DefinitionCache::instance(); }
};

TEST_F(DefinitionCacheTest, KeepsACopyOfTheStructureWithoutTheRecord) {
  auto table = test::customerTable();
  table->fields[2].value = "Smith";
  table->recordState = kRecordActive;
  cache().store("data/customer.int", *table);
  table->fields[2].fieldName = "CHANGED";

  auto kept = cache().lookup("data/customer.int");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->fields[2].fieldName, "NAME") << "the kept definition is a copy";
  EXPECT_EQ(kept->fields[2].value, "") << "no record is kept";
  EXPECT_EQ(kept->recordState, kRecordInactive);
  EXPECT_EQ(kept->numIndexes(), 2);
  EXPECT_EQ(kept->sqlTable, nullptr);

  kept->fields[1].fieldName = "ALSO CHANGED";
  EXPECT_EQ(cache().lookup("data/customer.int")->fields[1].fieldName, "CUSTOMER_ID") << "each lookup is a new copy";
  EXPECT_FALSE(cache().lookup("data/other.int"));
}

TEST_F(DefinitionCacheTest, IntFileModeKeepsNothingAndClearingForgetsAll) {
  auto table = test::customerTable();
  // In mode 2, store keeps nothing.
  cache().setMode(2);
  cache().store("a.int", *table);
  EXPECT_EQ(cache().size(), 0u);
  cache().setMode(0);
  cache().store("a.int", *table);
  cache().store("b.int", *table);
  EXPECT_EQ(cache().size(), 2u);
  cache().setMode(2);
  // Entries kept under mode 0 stay stored, but lookup in mode 2 still returns nothing.
  EXPECT_FALSE(cache().lookup("a.int")) << "mode 2 answers nothing even for kept definitions";
  cache().clear();
  cache().setMode(0);
  EXPECT_FALSE(cache().lookup("a.int"));
}

}  // namespace
}  // namespace qlx::tabledef
