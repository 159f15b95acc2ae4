// Rows per second of finds through the driver against the same statements
// through the raw client library, in one run, and their ratio.
//
//   qlx_find_bench [rows] [lookups] [repetitions]
//
// Needs the sandbox server (QLX_TEST_* as `scripts/sandbox env` prints).
// The driver is called through its function table, in process, as the host
// calls it; every found row has all ten fields read, both ways.
#include <mysql.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/exports.h"
#include "host/host_runtime.h"
#include "sqlengine/dependency_library.h"
#include "sqlengine/myxx/client_api.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds one run of `work` takes.
double timed(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr const char* kColumns = "id, c1, c2, c3, c4, c5, c6, c7, c8, c9";

class RawClient {
 public:
  RawClient(const qlx::myxx::ClientApi& api, MYSQL* handle) : api_(api), handle_(handle) {}

  void run(const std::string& sql) {
    if (api_.mysql_query(handle_, sql.c_str()) != 0) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), api_.mysql_error(handle_));
      std::exit(1);
    }
    if (MYSQL_RES* result = api_.mysql_store_result(handle_)) api_.mysql_free_result(result);
  }

  // Prepares `sql` with one parameter and binds ten string results.
  MYSQL_STMT* prepare(const std::string& sql) {
    MYSQL_STMT* statement = api_.mysql_stmt_init(handle_);
    if (api_.mysql_stmt_prepare(statement, sql.c_str(), static_cast<unsigned long>(sql.size())) != 0) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), api_.mysql_stmt_error(statement));
      std::exit(1);
    }
    return statement;
  }

  // Executes with `key` and fetches every row, copying each column: the rows read.
  long executeAndRead(MYSQL_STMT* statement, const std::string& key, std::string* lastId) {
    MYSQL_BIND parameter{};
    unsigned long keyLength = key.size();
    parameter.buffer_type = MYSQL_TYPE_STRING;
    parameter.buffer = const_cast<char*>(key.data());
    parameter.buffer_length = keyLength;
    parameter.length = &keyLength;
    api_.mysql_stmt_bind_param(statement, &parameter);
    api_.mysql_stmt_execute(statement);
    MYSQL_BIND results[10]{};
    char buffers[10][64];
    unsigned long lengths[10];
    my_bool nulls[10];
    for (int i = 0; i < 10; ++i) {
      results[i].buffer_type = MYSQL_TYPE_STRING;
      results[i].buffer = buffers[i];
      results[i].buffer_length = sizeof buffers[i];
      results[i].length = &lengths[i];
      results[i].is_null = &nulls[i];
    }
    api_.mysql_stmt_bind_result(statement, results);
    api_.mysql_stmt_store_result(statement);
    long rows = 0;
    std::string values[10];
    while (api_.mysql_stmt_fetch(statement) == 0) {
      for (int i = 0; i < 10; ++i) values[i].assign(buffers[i], std::min<unsigned long>(lengths[i], 63));
      ++rows;
      if (lastId != nullptr) *lastId = values[0];
    }
    api_.mysql_stmt_free_result(statement);
    return rows;
  }

 private:
  const qlx::myxx::ClientApi& api_;
  MYSQL* handle_;
};

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const long lookups = argc > 2 ? std::atol(argv[2]) : 10000;
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string host = env("QLX_TEST_HOST"), user = env("QLX_TEST_USER"), password = env("QLX_TEST_PASSWORD"),
                    database = env("QLX_TEST_DATABASE");
  const unsigned port = static_cast<unsigned>(std::atoi(env("QLX_TEST_PORT").c_str()));
  if (host.empty()) {
    std::fprintf(stderr, "qlx_find_bench: the sandbox server is not named (run: eval \"$(scripts/sandbox env)\")\n");
    return 2;
  }
  setenv("MYSQL_TCP_PORT", std::to_string(port).c_str(), 1);
  setenv("QTL_DRVR_SVC_MODE", "1", 1);
  if (!qlx::sqlengine::bindClientLibrary().ok) return 2;
  const qlx::myxx::ClientApi& api = *qlx::myxx::boundClientApi();
  MYSQL* handle = api.mysql_init(nullptr);
  if (api.mysql_real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(), port, nullptr, 0) ==
      nullptr) {
    std::fprintf(stderr, "connect: %s\n", api.mysql_error(handle));
    return 2;
  }
  RawClient raw(api, handle);
  raw.run("DROP TABLE IF EXISTS bench_rows");
  raw.run("CREATE TABLE bench_rows (id INT PRIMARY KEY, c1 VARCHAR(20), c2 INT, c3 DECIMAL(10,2), c4 DATE, "
          "c5 VARCHAR(30), c6 INT, c7 VARCHAR(10), c8 DECIMAL(8,3), c9 CHAR(5)) ENGINE=InnoDB");
  raw.run("INSERT INTO bench_rows SELECT seq, CONCAT('name ', seq), seq % 1000, seq / 7, "
          "DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), REPEAT('x', 1 + seq % 29), seq * 3, "
          "LEFT(MD5(seq), 10), seq / 13, 'abcde' FROM seq_1_to_" + std::to_string(rows));

  // The driver, loaded as the host loads it: the function table only.
  auto& runtime = qlx::host_standin::HostRuntime::instance();
  dfDLLSetLoaderGlobals(runtime.serviceRecord());
  DriverFuncTable* table = nullptr;
  char prefix[8];
  dfDLLGetFuncTable(&table, prefix);
  const DriverEntries& driver = table->entries;
  driver.login(host.c_str(), user.c_str(), password.c_str());
  std::int32_t file = 1;
  std::string name = "//" + host + "/" + database + "**bench_rows";
  driver.fileOpen(name.c_str(), 0, &file);
  if (!runtime.takeErrors().empty()) {
    std::fprintf(stderr, "the driver could not open bench_rows\n");
    return 2;
  }
  DfString* value = runtime.newString();
  auto readFields = [&] {
    for (int field = 1; field <= 10; ++field) driver.fieldGetString(1, field, value, 0, 0);
  };

  std::mt19937 random(42);
  std::vector<std::string> keys;
  for (long i = 0; i < lookups; ++i) keys.push_back(std::to_string(1 + random() % rows));

  std::vector<double> scanDriver, scanRaw, eqDriver, eqRaw;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    long driverRows = 0;
    scanDriver.push_back(timed([&] {
      driver.fileClear(1);
      driver.recordFind(1, 1, 3);
      while (runtime.takeErrors().empty()) {
        readFields();
        ++driverRows;
        driver.recordFind(1, 1, 4);
      }
    }));
    long rawRows = 0;
    MYSQL_STMT* scan = raw.prepare(std::string("select ") + kColumns + " from bench_rows where (id > ?) order by id limit 10");
    scanRaw.push_back(timed([&] {
      std::string last = "0";
      for (long got = 0; (got = raw.executeAndRead(scan, last, &last)) > 0;) rawRows += got;
    }));
    api.mysql_stmt_close(scan);

    eqDriver.push_back(timed([&] {
      for (const std::string& key : keys) {
        driver.fileClear(1);
        driver.fieldPutString(1, 1, key.c_str(), 0, static_cast<std::int32_t>(key.size()));
        driver.recordFind(1, 1, 2);
        readFields();
      }
    }));
    MYSQL_STMT* eq = raw.prepare(std::string("select ") + kColumns + " from bench_rows where (id = ?)");
    eqRaw.push_back(timed([&] {
      for (const std::string& key : keys) raw.executeAndRead(eq, key, nullptr);
    }));
    api.mysql_stmt_close(eq);
    if (driverRows != rows || rawRows != rows) {
      std::fprintf(stderr, "scan read %ld rows through the driver and %ld raw, not %ld\n", driverRows, rawRows, rows);
      return 1;
    }
    if (!runtime.takeErrors().empty()) {
      std::fprintf(stderr, "a lookup failed\n");
      return 1;
    }
  }

  double scanD = median(scanDriver), scanR = median(scanRaw), eqD = median(eqDriver), eqR = median(eqRaw);
  std::printf("%-28s %14s %14s %8s\n", "median of runs", "driver rows/s", "raw rows/s", "ratio");
  std::printf("%-28s %14.0f %14.0f %8.2f\n", ("FIND GT scan, " + std::to_string(rows) + " rows").c_str(), rows / scanD,
              rows / scanR, scanD / scanR);
  std::printf("%-28s %14.0f %14.0f %8.2f\n", ("FIND EQ, " + std::to_string(lookups) + " lookups").c_str(),
              lookups / eqD, lookups / eqR, eqD / eqR);
  driver.fileClose(1, 1);
  driver.logout("");
  driver.deinitialize();
  raw.run("DROP TABLE bench_rows");
  api.mysql_close(handle);
  return 0;
}
