// The record buffer an abort gives back, on a hand-built table: what the
// server cannot show (pending large-object writes, a copy that cannot be
// allocated).
#include "driver/transaction_snapshot.h"

#include <gtest/gtest.h>

#include <new>

#include "driver/exports.h"
#include "host/host_runtime.h"
#include "table_fixtures.h"

namespace qlx {
namespace {

using host_standin::HostRuntime;

// A pending write that counts its live copies; `failCopy` makes copying it run out of memory.
struct TrackedLob : PendingLob {
  TrackedLob(int* alive, bool failCopy) : alive_(alive), failCopy_(failCopy) { ++*alive_; }
  ~TrackedLob() override { --*alive_; }
  bool replacesRowValue() const override { return true; }
  bool apply(TableFile&, int) override { return true; }
  std::unique_ptr<PendingLob> clone() const override {
    if (failCopy_) throw std::bad_alloc();
    return std::make_unique<TrackedLob>(alive_, false);
  }
  int* alive_;
  bool failCopy_;
};

class TransactionSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dfDLLSetLoaderGlobals(runtime().serviceRecord()), 0);
    runtime().takeErrors();
    table_ = test::customerTable();
    table_->fields[1].value = "Ann";
    table_->fields[2].value = "";
    table_->fields[2].holdsNull = true;
    for (FieldDef& field : table_->fields) field.valueState = kValueLoaded;
    table_->recordState = kRecordActive;
  }
  static HostRuntime& runtime() { return HostRuntime::instance(); }
  // What the transaction does to the buffer after its first change.
  void change() {
    beforeBufferChange(*table_);
    table_->fields[1].value = "Bob";
    table_->fields[1].changed = table_->fields[1].assigned = 1;
    table_->fields[2].value = "x";
    table_->fields[2].holdsNull = false;
    table_->fields[3].pendingLob.reset();
    table_->recordState = kRecordChanged;
    table_->changed = 1;
  }
  std::unique_ptr<TableFile> table_;
};

TEST_F(TransactionSnapshots, TheAbortGivesBackValuesNullsStatesAndPendingWrites) {
  int alive = 0;
  table_->fields[3].pendingLob = std::make_unique<TrackedLob>(&alive, false);
  expectBufferChange(*table_);
  change();
  EXPECT_EQ(alive, 1) << "the snapshot holds a copy of the pending write";
  restoreTransactionSnapshot(*table_);
  EXPECT_EQ(table_->fields[1].value, "Ann");
  EXPECT_EQ(table_->fields[1].changed, 0);
  EXPECT_EQ(table_->fields[1].assigned, 0);
  EXPECT_TRUE(table_->fields[2].holdsNull);
  EXPECT_EQ(table_->fields[2].value, "");
  EXPECT_NE(table_->fields[3].pendingLob.get(), nullptr);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(table_->recordState, kRecordActive);
  EXPECT_EQ(table_->changed, 0);
  EXPECT_EQ(table_->transactionSnapshot, nullptr);
  table_->fields[3].pendingLob.reset();
  EXPECT_EQ(alive, 0);
}

TEST_F(TransactionSnapshots, OnlyTheFirstChangeIsCopiedAndATableNotMarkedKeepsItsBuffer) {
  expectBufferChange(*table_);
  change();
  table_->fields[1].value = "Cy";
  beforeBufferChange(*table_);  // a second change takes no second copy
  restoreTransactionSnapshot(*table_);
  EXPECT_EQ(table_->fields[1].value, "Ann");

  // Opened after the start: never marked, nothing to give back.
  change();
  restoreTransactionSnapshot(*table_);
  EXPECT_EQ(table_->fields[1].value, "Bob");
  EXPECT_EQ(table_->recordState, kRecordChanged);
}

TEST_F(TransactionSnapshots, ACopyThatCannotBeAllocatedReports10AndLeavesTheBuffer) {
  int alive = 0;
  table_->fields[3].pendingLob = std::make_unique<TrackedLob>(&alive, true);
  expectBufferChange(*table_);
  beforeBufferChange(*table_);
  auto errors = runtime().takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 10);
  EXPECT_EQ(table_->transactionSnapshot, nullptr);
  EXPECT_FALSE(table_->snapshotDue) << "reported once, not at every change";
  EXPECT_EQ(table_->fields[1].value, "Ann");
  EXPECT_EQ(alive, 1);
}

}  // namespace
}  // namespace qlx
