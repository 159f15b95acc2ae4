// Entry points driven in process, through the host stand-in's service record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/driver_globals.h"
#include "driver/exports.h"
#include "driver/table_lookup.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"
#include "platform/registry.h"
#include "sqlengine/dependency_library.h"
#include "table_fixtures.h"
#include "test_environment.h"

namespace qlx {
namespace {

using host_standin::HostRuntime;
using host_standin::RaisedError;

class DriverEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dfDLLSetLoaderGlobals(runtime().serviceRecord()), 0);
    runtime().takeErrors();
    runtime().clearPending();
  }
  void TearDown() override {
    // Only handles that still hold driver data are closed; closing an empty handle raises an
    // error.
    for (int file : {kFile, kOtherFile}) {
      if (runtime().driverData(file) != nullptr) DBDK_FileClose(file, 1);
    }
    DBDK_Deinitialize();
    // Unsetting the variable keeps a missing-library path from reaching later tests.
    unsetenv("QLX_CLIENT_LIBRARY");
    runtime().takeErrors();
  }

  static HostRuntime& runtime() { return HostRuntime::instance(); }

  // The customer table stored with the host for kFile, as an open would leave it.
  TableFile& openCustomer(const char* driverName = "QLX_MD") {
    // The lookup code completes a deferred open only for handles whose driver attribute is QLX_MD;
    // openCustomer takes another name to test that.
    runtime().setTextAttribute(kFile, 0, 0, DF_FILE_DRIVER, driverName);
    return *storeTableFile(test::customerTable(kFile));
  }

  std::vector<int> errorNumbers() {
    std::vector<int> numbers;
    for (const RaisedError& e : runtime().takeErrors()) numbers.push_back(e.number);
    return numbers;
  }

  static constexpr int kFile = 7;
  static constexpr int kOtherFile = 8;
};

// A string with no data reads as empty.
std::string hostText(const DfString* s) { return s->data != nullptr ? std::string(s->data, s->length) : ""; }

TEST_F(DriverEntries, RowIdentityIsEmptyWithoutAnActiveRecord) {
  openCustomer();
  DfString* out = runtime().newString();
  runtime().serviceRecord()->resizeString(out, 4);
  // Filling the string with junk first shows that getRowId empties it, not just leaves it alone,
  // when no record is active.
  std::memcpy(out->data, "junk", 5);
  out->length = 4;
  driverFuncTable().entries.getRowId(kFile, out);
  EXPECT_EQ(out->length, 0);
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(DriverEntries, RowIdentityPadsEachSegmentToItsFieldLength) {
  TableFile& table = openCustomer();
  table.recordState = kRecordActive;
  DfString* out = runtime().newString();

  // An empty numeric segment reads as "0".
  driverFuncTable().entries.getRowId(kFile, out);
  EXPECT_EQ(hostText(out), "0     ");

  // Index 2: NAME (30 characters, counted as characters, not bytes), then CUSTOMER_ID.
  table.primaryIndex = 2;
  table.fields[1].value = "42";
  table.fields[2].value = "Zo\xC3\xAB";
  driverFuncTable().entries.getRowId(kFile, out);
  EXPECT_EQ(hostText(out), "Zo\xC3\xAB" + std::string(27, ' ') + "42    ");
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(DriverEntries, FindByRowIdSpreadsTheIdentityOverTheSegmentFieldsThenFindsOnTheIdentityIndex) {
  TableFile& table = openCustomer();
  table.primaryIndex = 2;
  table.recordState = kRecordActive;
  // The identity is cut by segment widths: 30 characters for NAME, then 6 for CUSTOMER_ID, which
  // here ends in a zero byte and a blank.
  std::string identity = "Smith" + std::string(25, ' ') + std::string("42  \0 ", 6);
  DfString rowId{identity.data(), static_cast<std::int32_t>(identity.size()), 0};

  driverFuncTable().entries.findByRowId(kFile, &rowId);

  EXPECT_EQ(table.fields[2].value, "Smith");
  EXPECT_EQ(table.fields[1].value, "42") << "trailing blanks and zero bytes are trimmed";
  EXPECT_EQ(table.fields[1].changed, 1);
  EXPECT_EQ(table.recordState, kRecordChanged) << "an active record with changed fields is changed";
}

// A date segment's text is longer than its field: the identity gives it room,
// so that a find by the identity meets the same date.
TEST_F(DriverEntries, ADateSegmentOfTheRowIdentitySplitsBackIntoItsDate) {
  TableFile& table = openCustomer();
  table.fields[3].fieldLength = 6;
  // Index 1 is copied and given two segments, the date field then CUSTOMER_ID, and this new last
  // index becomes the identity index.
  table.indexes.push_back(table.indexes[1]);
  table.indexes.back().segments = {table.indexes[1].segments[0], table.indexes[1].segments[0]};
  table.indexes.back().segments[0].segmentField = 3;
  table.primaryIndex = table.numIndexes();
  table.recordState = kRecordActive;
  table.fields[1].value = "42";
  table.fields[3].value = "2024-03-05";
  DfString* out = runtime().newString();
  driverFuncTable().entries.getRowId(kFile, out);
  std::string identity = hostText(out);
  // The date slot is wider than the field's length of 6, because it holds the date in the server's
  // text.
  EXPECT_EQ(identity, "2024-03-05" + std::string(16, ' ') + "42    ") << "the server's text, whatever the host's format";

  table.fields[1].value.clear();
  table.fields[3].value.clear();
  DfString rowId{identity.data(), static_cast<std::int32_t>(identity.size()), 0};
  driverFuncTable().entries.findByRowId(kFile, &rowId);
  EXPECT_EQ(table.fields[3].value, "2024-03-05");
  EXPECT_EQ(table.fields[1].value, "42");
}

TEST_F(DriverEntries, AnEmptyRowIdentityEmptiesTheSegmentFields) {
  TableFile& table = openCustomer();
  table.fields[1].value = "42";
  // Null data with length 0 empties only the fields of the identity index.
  DfString empty{nullptr, 0, 0};
  driverFuncTable().entries.findByRowId(kFile, &empty);
  EXPECT_TRUE(table.fields[1].value.empty());
  EXPECT_EQ(table.fields[2].value, "") << "fields outside the identity index are not touched";
}

TEST_F(DriverEntries, ClosingTwiceReportsBadHandleTheSecondTime) {
  openCustomer();
  DBDK_FileClose(kFile, 0);
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_EQ(runtime().driverData(kFile), nullptr);
  // Once the first close has released the driver data, the second close raises 72.
  DBDK_FileClose(kFile, 0);
  EXPECT_EQ(errorNumbers(), std::vector<int>{72});
}

TEST_F(DriverEntries, ClearEmptiesTheRecordButNotATableStillPending) {
  TableFile& table = openCustomer();
  table.fields[2].value = "Smith";
  table.recordState = kRecordChanged;
  DBDK_FileClear(kFile);
  EXPECT_TRUE(table.fields[2].value.empty());
  EXPECT_EQ(table.recordState, kRecordInactive);

  // While metadata is still pending, clear leaves the record values untouched.
  table.metadataPending = true;
  table.fields[2].value = "Jones";
  DBDK_FileClear(kFile);
  EXPECT_EQ(table.fields[2].value, "Jones");
}

TEST_F(DriverEntries, LookupCompletesADeferredOpenOnlyForThisDriversHandles) {
  TableFile& table = openCustomer("OTHER_DRV");
  table.metadataPending = true;
  // For another driver's handle, even the true argument does not load anything.
  EXPECT_EQ(lookupTableFile(kFile, true), &table) << "another driver's handle is returned as it is";
  EXPECT_TRUE(table.metadataPending);

  runtime().setTextAttribute(kFile, 0, 0, DF_FILE_DRIVER, "QLX_MD");
  table.structureDefined = true;
  EXPECT_EQ(lookupTableFile(kFile, true), &table) << "a restructure's structure is never reloaded";

  table.structureDefined = false;
  // false only looks the handle up; true also tries to finish a deferred load.
  EXPECT_EQ(lookupTableFile(kFile, false), &table);
  // Without a server session the deferred load fails, and the lookup says so.
  EXPECT_EQ(lookupTableFile(kFile, true), nullptr);
  EXPECT_EQ(lookupTableFile(kOtherFile, true), nullptr);
}

TEST_F(DriverEntries, ServerNamesBeforeStartUp) {
  char buffer[8] = "";
  // Before start-up both calls return 0. Only number 1 raises an error, 4099.
  EXPECT_EQ(DBDK_GetServerName(0, buffer, sizeof buffer), 0);
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_EQ(DBDK_GetServerName(1, buffer, sizeof buffer), 0);
  EXPECT_EQ(errorNumbers(), std::vector<int>{4099});
}

TEST_F(DriverEntries, EntriesGivenNullOrUnknownArgumentsReportAndChangeNothing) {
  TableFile& table = openCustomer();
  table.fields[2].value = "Smith";

  driverFuncTable().entries.getRowId(kFile, nullptr);
  driverFuncTable().entries.findByRowId(kOtherFile, nullptr);
  driverFuncTable().entries.getRowId(kOtherFile, nullptr);
  DBDK_RecordFind(kOtherFile, 1, 2);
  DBDK_FieldPutString(kFile, 2, nullptr, 0, 5);
  DBDK_FileClose(kOtherFile, 0);
  // The six calls raise five errors between them, and the expected list fixes their numbers and
  // order. The record and the handle's driver data are left as they were.
  EXPECT_EQ(errorNumbers(), (std::vector<int>{72, 72, 72, 13, 72}));
  EXPECT_EQ(table.fields[2].value, "Smith");
  EXPECT_EQ(runtime().driverData(kFile), &table);

  char text[4] = "abc";
  // Null names with number 1000 return 0 and raise nothing.
  EXPECT_EQ(DBDK_Driver(0, nullptr, nullptr, nullptr, 0, nullptr, 1000), 0);
  EXPECT_EQ(DBDK_Driver(0, "QLX_MD", text, nullptr, 0, nullptr, 10), -1) << "reserved numbers answer -1 silently";
  EXPECT_TRUE(errorNumbers().empty());
  DBDK_FileOpen(nullptr, 0, nullptr);
  EXPECT_EQ(errorNumbers(), std::vector<int>{13});
}

TEST_F(DriverEntries, EmptyEntriesChangeNothing) {
  TableFile& table = openCustomer();
  table.fields[1].value = "42";
  table.recordState = kRecordChanged;
  auto& entries = driverFuncTable().entries;
  // The fileUnlock, fileSort and structureCopy entries are one and the same function pointer, and
  // calling it leaves the record and its state untouched.
  for (auto entry : {entries.fileUnlock, entries.fileSort, entries.structureCopy}) {
    EXPECT_EQ(entry, entries.fileUnlock) << "one routine serves all three";
    entry(kFile);
  }
  EXPECT_EQ(table.fields[1].value, "42");
  EXPECT_EQ(table.recordState, kRecordChanged);
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_EQ(driverFuncTable().driverGlobals, nullptr) << "nothing started the driver";
}

TEST_F(DriverEntries, MissingClientLibraryFailsStartUpWith4255AndTheNextCallTriesAgain) {
  // Binding is once per process: this needs a process that has not bound the
  // client library yet (ctest runs every test in its own).
  if (sqlengine::clientLibrary() != nullptr) GTEST_SKIP() << "the client library is already bound in this process";
  std::string missing = (test::testFolder() / "nowhere" / "libmariadb.so.3").string();
  setenv("QLX_CLIENT_LIBRARY", missing.c_str(), 1);
  std::int32_t file = kOtherFile;

  // The failure is run twice to show it is not remembered: each call tries to start up again and
  // raises 4255 once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DBDK_FileOpen("customer", 0, &file);
    auto errors = runtime().takeErrors();
    ASSERT_EQ(errors.size(), 1u) << "attempt " << attempt;
    EXPECT_EQ(errors[0].number, 4255);
    EXPECT_EQ(errors[0].text, "Error loading the dependancy DLL " + missing);
    EXPECT_EQ(driverFuncTable().driverGlobals, nullptr) << "a failed start-up leaves the driver unstarted";
  }

  // The same message is also written to events.log in the test folder.
  std::ifstream events(test::testFolder() / "events.log");
  std::stringstream log;
  log << events.rdbuf();
  EXPECT_NE(log.str().find(" error Error loading the dependancy DLL " + missing), std::string::npos) << log.str();

  unsetenv("QLX_CLIENT_LIBRARY");
  DBDK_FileOpen("customer", 0, &file);
  EXPECT_NE(driverFuncTable().driverGlobals, nullptr) << "the library is back: start-up succeeds";
  runtime().takeErrors();
  // Start-up succeeds, but kOtherFile still holds no driver data.
  EXPECT_EQ(runtime().driverData(kOtherFile), nullptr) << "no half-open handle is left behind";
}

TEST_F(DriverEntries, DeinitializeBeforeStartUpDoesNothing) {
  std::string script = (test::testFolder() / "never.dfs").string();
  // The trace variable points at a script path; the test passes only if deinitializing without a
  // start-up leaves no such file.
  setenv("TRACE_ON_CMD", script.c_str(), 1);
  DBDK_Deinitialize();
  unsetenv("TRACE_ON_CMD");
  EXPECT_FALSE(std::filesystem::exists(script));
  EXPECT_EQ(driverFuncTable().driverGlobals, nullptr);
  EXPECT_TRUE(errorNumbers().empty());
}

TEST_F(DriverEntries, DllInstallRegistersAndRemovesTheEventSource) {
  const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") +
                          "Quillon\x99 Unicode Edition for MariaDB 64-bit 17.2.10434.0";
  // DllInstall(1) creates the event source key with TypesSupported 7 and a non-empty text
  // EventMessageFile. DllInstall(0) deletes it.
  ASSERT_EQ(DllInstall(1, nullptr), 0);
  auto source = platform::RegistryKey::open(platform::RegistryHive::LocalMachine, key, false);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->value("TypesSupported"), platform::RegistryValue::number32(7));
  auto messageFile = source->value("EventMessageFile");
  ASSERT_TRUE(messageFile);
  EXPECT_EQ(messageFile->type, platform::RegistryValueType::Text);
  EXPECT_FALSE(messageFile->bytes.empty());

  EXPECT_EQ(DllInstall(0, nullptr), 0);
  EXPECT_FALSE(platform::RegistryKey::open(platform::RegistryHive::LocalMachine, key, false));
  EXPECT_EQ(DllInstall(0, nullptr), 0) << "a missing key counts as removed";
}

}  // namespace
}  // namespace qlx
