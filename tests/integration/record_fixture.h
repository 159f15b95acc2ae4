// A fixture for the record entries: the driver logged in to the sandbox,
// tables made for the test with an INT file each, and a side connection
// that reads what the server stored.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/global_settings.h"
#include "connection_fixture.h"
#include "diag/trace.h"
#include "driver/exports.h"
#include "driver_session.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"

namespace qlx::test {

constexpr int kFindEQ = 2;
constexpr int kFileAllowNull = 162;       // DF_FILE_ALLOW_NULL
constexpr int kFilePreserveRecnum = 163;  // DF_FILE_PRESERVE_RECNUM
constexpr int kFileRetrieveRecnum = 157;  // DF_FILE_RETRIEVE_RECNUM

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// A field's text without the blanks that pad it.
inline std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// INT lines for one-segment indexes 1, 2, ... over `fields`, index 1 the row identity.
inline std::string indexesOn(std::initializer_list<int> fields) {
  std::string lines = "PRIMARY_INDEX 1\n";
  int number = 0;
  for (int field : fields) {
    lines += "\nINDEX_NUMBER " + std::to_string(++number) + "\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD " +
             std::to_string(field) + "\n";
  }
  return lines;
}

class RecordFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QLX_SANDBOX_OR_SKIP(server_);
    side_ = connectTo(server_);
    ASSERT_TRUE(side_);
    folder_ = std::filesystem::temp_directory_path() / ("qlx-records-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_NO_FATAL_FAILURE(loginDriver(server_, folder_));
  }

  void TearDown() override {
    if (!side_) return;
    diag::stopTrace();
    logoutDriver();
    config::driverSettings().forceFieldsNotNull = false;
    host().setAttribute(0, 0, 0, DF_DATE_FORMAT, 0);
    std::filesystem::remove_all(folder_);
    for (const std::string& table : tables_) runOrFail(*side_, "DROP TABLE IF EXISTS " + table);
  }

  static host_standin::HostRuntime& host() { return host_standin::HostRuntime::instance(); }

  // Creates `base` (suffixed with the process id) with `columns`, and an INT
  // file of the same name with `body` after the header; the table's name.
  std::string createTable(const std::string& base, const std::string& columns, const std::string& body = "") {
    std::string table = base + "_" + std::to_string(getpid());
    tables_.push_back(table);
    runOrFail(*side_, "CREATE OR REPLACE TABLE " + table + " (" + columns + ")");
    std::ofstream(folder_ / (base + ".int")) << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                             << table << "\n" << body;
    return table;
  }

  void open(const std::string& base, int file) {
    std::int32_t handle = file;
    DBDK_FileOpen(base.c_str(), 0, &handle);
    auto raised = host().takeErrors();
    ASSERT_TRUE(raised.empty()) << "open " << base << ": " << raised.front().number << " " << raised.front().text;
  }

  void put(int file, int field, std::string_view text) {
    DBDK_FieldPutString(file, field, text.data(), 0, static_cast<std::int32_t>(text.size()));
    auto raised = host().takeErrors();
    ASSERT_TRUE(raised.empty()) << "put " << field << ": " << raised.front().number;
  }

  std::string get(int file, int field) {
    DfString* text = host().newString();
    DBDK_FieldGetString(file, field, text, 0, 0);
    return std::string(text->data, static_cast<std::size_t>(text->length));
  }

  // The errors the call raised: their numbers, and the text of the first.
  std::vector<int> numbersOf(const std::function<void()>& call, std::string* firstText = nullptr) {
    call();
    std::vector<int> numbers;
    for (const auto& raised : host().takeErrors()) {
      if (numbers.empty() && firstText != nullptr) *firstText = raised.text;
      numbers.push_back(raised.number);
    }
    return numbers;
  }
  std::vector<int> save(int file, std::string* text = nullptr) {
    return numbersOf([&] { DBDK_RecordSave(file); }, text);
  }
  std::vector<int> remove(int file) {
    return numbersOf([&] { DBDK_RecordDelete(file); });
  }
  std::vector<int> find(int file, int index, int mode = kFindEQ) {
    return numbersOf([&] { DBDK_RecordFind(static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(index), mode); });
  }
  static long long attribute(int file, int number) { return DBDK_AttributeGetNumeric(file, 0, 0, number, 0); }
  static void setAttribute(int file, int number, long long value) {
    DBDK_AttributeSetNumeric(file, 0, 0, number, value, 0);
  }

  // Traces every statement (level 0) until stopTrace, which gives the text.
  void startTrace() {
    tracePath_ = folder_ / ("trace-" + std::to_string(++traces_) + ".log");
    diag::openTrace({tracePath_.string(), 0, true, false, false});
  }
  std::string stopTrace() {
    diag::stopTrace();
    std::ifstream in(tracePath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Rows rows(const std::string& sql) { return rowsOf(*side_, sql); }
  std::string single(const std::string& sql) {
    Rows result = rows(sql);
    if (result.empty() || result[0].empty()) return "<no row>";
    return result[0][0].value_or("<NULL>");
  }

  SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> side_;
  std::filesystem::path folder_;
  std::vector<std::string> tables_;
  std::filesystem::path tracePath_;
  int traces_ = 0;
};

using Errors = std::vector<int>;

}  // namespace qlx::test
