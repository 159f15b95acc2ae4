// The performance report at de-initialisation, through the driver's entry
// points. Each run is a process of its own (the counters live as long as
// the process), as an application run would be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "connection_fixture.h"
#include "driver/exports.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver_session.h"
#include "host/host_runtime.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// kEQ and kGE are the find modes handed to DBDK_RecordFind; the report names them EQ and GE in its
// keys.
constexpr int kEQ = 2;
constexpr int kGE = 3;

// A file that cannot be opened reads as empty text, so reportsIn finds no reports in it.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line that matched only the short form keeps timed false and its time fields at zero.
struct ReportLine {
  std::string key;
  unsigned long count = 0;
  double total = 0, max = 0, average = 0, rate = 0;
  bool timed = false;
};

struct Report {
  std::string text;  // header to the closing empty line
  std::vector<ReportLine> lines;
};

// Every report in `text`, each checked for its shape.
std::vector<Report> reportsIn(const std::string& text) {
  // Two-digit day, month, hour, minute and second fields and a four-digit year; regex_match needs
  // the whole line to fit.
  static const std::regex header(
      " ------ Performance report [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} ------");
  // Captures key, count, total seconds, max, average and rate, in that order, as the ReportLine
  // fields.
  static const std::regex timed(
      "(\\S+) +([0-9]+) count, +([0-9.]+) secs total, +([0-9.]+) max, +([0-9.]+) avg secs/count, +([0-9.]+) count/sec");
  static const std::regex counted("(\\S+) +([0-9]+) count");
  std::vector<Report> reports;
  std::istringstream in(text);
  std::string line;
  // Null between reports; the pointer stays valid because reports only grows while it is null.
  Report* open = nullptr;
  while (std::getline(in, line)) {
    // The first line after a closing empty line must be a header; a line that is not one still
    // opens a report, so parsing goes on after the recorded failure.
    if (open == nullptr) {
      EXPECT_TRUE(std::regex_match(line, header)) << "a report starts with its header: " << line;
      open = &reports.emplace_back();
      open->text = line + "\n";
      continue;
    }
    open->text += line + "\n";
    // The empty line is kept in text, so the whole report, its end included, can be searched for
    // in the trace.
    if (line.empty()) {
      open = nullptr;
      continue;
    }
    std::smatch m;
    ReportLine parsed;
    if (std::regex_match(line, m, timed)) {
      parsed = {m[1], std::stoul(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), true};
    } else if (std::regex_match(line, m, counted)) {
      parsed = {m[1], std::stoul(m[2])};
    } else {
      // The unmatched line is still pushed as an empty key with count zero, so the key comparison
      // fails too.
      ADD_FAILURE() << "not a report line: " << line;
    }
    open->lines.push_back(parsed);
  }
  // Text that stops inside a report leaves open set.
  EXPECT_EQ(open, nullptr) << "the last report ends with an empty line";
  return reports;
}

class PerformanceReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // QLX_SANDBOX_OR_SKIP can skip the test before side_ is made, which TearDown checks.
    QLX_SANDBOX_OR_SKIP(server_);
    side_ = test::connectTo(server_);
    ASSERT_TRUE(side_);
    // The process id keeps tables of parallel test processes apart.
    table_ = "perf_" + std::to_string(getpid());
    test::runOrFail(*side_,
                    "CREATE OR REPLACE TABLE " + table_ + " (ID INT PRIMARY KEY, G INT NOT NULL, KEY by_g (G))");
    // G runs against ID, so index 2 orders the rows the other way round from index 1.
    test::runOrFail(*side_, "INSERT INTO " + table_ + " VALUES (1, 30), (2, 20), (3, 10)");
    folder_ = fs::temp_directory_path() / ("qlx-perf-" + std::to_string(getpid()));
    // A report left by an earlier process with the same id would add reports to the count.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Index 1 is the primary index on field 1 (ID) and index 2 is on field 2 (G), matching the
    // table's key by_g.
    std::ofstream(folder_ / "perf.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                        << table_
                                        << "\nPRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\n"
                                           "INDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 1\n"
                                           "INDEX_SEGMENT_FIELD 2\n";
  }
  void TearDown() override {
    // With no side connection SetUp returned early and made no table.
    if (side_) test::runOrFail(*side_, "DROP TABLE IF EXISTS " + table_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path reportFile() const { return folder_ / "report.txt"; }
  fs::path traceFile(int run) const { return folder_ / ("trace-" + std::to_string(run) + ".log"); }

  // One application run in a child process: log in, `work`, log out and
  // de-initialise. Counting is on when `counting` names the report file in
  // the configuration file. True when the child finished without a failure.
  bool run(int number, bool counting, const std::function<void()>& work) {
    // The configuration file lives in the login folder; removing it turns counting off for the
    // next run.
    if (counting) {
      std::ofstream(folder_ / "vorlane.ini") << "[MYSQL]\nPerformanceCounters " << reportFile().string() << "\n";
    } else {
      fs::remove(folder_ / "vorlane.ini");
    }
    // The counters live as long as the process, so each run forks and its report is written at
    // de-initialisation in the child; test failures in the child reach the parent only through the
    // exit status.
    pid_t child = fork();
    if (child == 0) {
      // One trace per run, so each report can be looked up in the trace of its own run.
      setenv("TRACE_ON", traceFile(number).c_str(), 1);
      setenv("TRACE_LEVEL", "0", 1);
      test::loginDriver(server_, folder_);
      if (!HasFailure()) test::openAsFileOne("perf");
      if (!HasFailure()) work();
      test::logoutDriver();
      // _exit skips the child's static destructors and exit handlers, which belong to the parent's
      // test run.
      _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as failed, like one that exited non-zero.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static void find(int index, int mode, const char* id = nullptr) {
    DBDK_FileClear(1);
    if (id != nullptr) DBDK_FieldPutString(1, 1, id, 0, static_cast<std::int32_t>(std::char_traits<char>::length(id)));
    DBDK_RecordFind(1, static_cast<std::uint32_t>(index), mode);
    auto errors = host_standin::HostRuntime::instance().takeErrors();
    // The message, and so errors.front(), is only evaluated when errors is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front().number << " " << errors.front().text;
  }

  // Three GE and two EQ on index 1, one GE on index 2.
  static void theFinds() {
    for (int i = 0; i < 3; ++i) find(1, kGE);
    for (int i = 0; i < 2; ++i) find(1, kEQ, "2");
    find(2, kGE);
  }

  test::SandboxServer server_;
  std::unique_ptr<sqlengine::MySQLConnection> side_;
  std::string table_;
  fs::path folder_;
};

TEST_F(PerformanceReport, CountsFindsAndOpensInKeyOrderAndAppendsOneReportPerRun) {
  ASSERT_TRUE(run(1, true, theFinds));
  ASSERT_TRUE(run(2, true, theFinds));

  std::vector<Report> reports = reportsIn(fileText(reportFile()));
  ASSERT_EQ(reports.size(), 2u) << "the second run appends";
  // Keys have the form FIND\table\index\mode.
  const std::string find = "FIND\\" + table_ + "\\";
  for (const Report& report : reports) {
    std::vector<std::pair<std::string, unsigned long>> counts;
    for (const ReportLine& line : report.lines) {
      counts.emplace_back(line.key, line.count);
      SCOPED_TRACE(line.key);
      EXPECT_TRUE(line.timed);
      EXPECT_GE(line.max, 0.0);
      // Max and total are printed with different decimals, so max may exceed total by rounding
      // alone.
      EXPECT_LE(line.max, line.total + 0.0001) << "printed with 4 and 5 decimals";
      // E.g. average 0.00012 over 3 finds is 0.00036, which must lie within 0.000006 of the
      // printed total.
      EXPECT_NEAR(line.average * static_cast<double>(line.count), line.total, 0.000006);
    }
    // Lines come in ascending key order: FIND before OPEN, and for index 1 EQ before GE; OPEN is
    // the single open of file one.
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, unsigned long>>{
                          {find + "1\\EQ", 2}, {find + "1\\GE", 3}, {find + "2\\GE", 1}, {"OPEN", 1}}));
  }
  EXPECT_NE(fileText(traceFile(1)).find(reports[0].text), std::string::npos) << "the same text in the trace";
  EXPECT_NE(fileText(traceFile(2)).find(reports[1].text), std::string::npos);
}

TEST_F(PerformanceReport, ASessionKilledFromTheSideCountsOneReconnection) {
  ASSERT_TRUE(run(1, true, [this] {
    find(1, kGE);
    // The server session serving file 1, whose thread id the side connection kills.
    sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
    ASSERT_NE(session, nullptr);
    auto killer = test::connectTo(server_);
    ASSERT_TRUE(killer);
    test::runOrFail(*killer, "KILL " + std::to_string(session->threadId()));
    // This find runs on a killed session, so the driver must reconnect and still return row 3,
    // counted once under RECONNECTION.
    find(1, kEQ, "3");
    EXPECT_EQ(test::idOfFileOne(), 3);
  }));
  std::vector<Report> reports = reportsIn(fileText(reportFile()));
  ASSERT_EQ(reports.size(), 1u);
  auto reconnection = std::find_if(reports[0].lines.begin(), reports[0].lines.end(),
                                   [](const ReportLine& line) { return line.key == "RECONNECTION"; });
  ASSERT_NE(reconnection, reports[0].lines.end()) << reports[0].text;
  EXPECT_EQ(reconnection->count, 1u);
  EXPECT_TRUE(reconnection->timed);
}

// A report path that is no file is skipped: a folder cannot be opened, and
// a pipe nobody reads would block the shutdown for good.
TEST_F(PerformanceReport, AReportPathThatIsNoFileIsSkippedAndTheRunEnds) {
  for (const char* kind : {"folder", "pipe"}) {
    SCOPED_TRACE(kind);
    // Clears what the previous kind left, so a pipe replaces the folder.
    fs::remove_all(reportFile());
    if (std::string(kind) == "folder") {
      fs::create_directories(reportFile());
    } else {
      ASSERT_EQ(mkfifo(reportFile().c_str(), 0600), 0);
    }
    ASSERT_TRUE(run(1, true, theFinds));
    // The path keeps its kind, so nothing was written over it.
    EXPECT_EQ(fs::status(reportFile()).type(),
              std::string(kind) == "folder" ? fs::file_type::directory : fs::file_type::fifo);
    EXPECT_NE(fileText(traceFile(1)).find("Performance report"), std::string::npos) << "still in the trace";
  }
}

TEST_F(PerformanceReport, WithoutTheSettingNothingIsCountedOrWritten) {
  ASSERT_TRUE(run(1, false, theFinds));
  EXPECT_FALSE(fs::exists(reportFile()));
  std::string trace = fileText(traceFile(1));
  // The finds were traced, so no report in the trace means none was made.
  EXPECT_NE(trace.find("FIND GE"), std::string::npos) << "the run was traced";
  EXPECT_EQ(trace.find("Performance report"), std::string::npos);
}

}  // namespace
}  // namespace qlx
