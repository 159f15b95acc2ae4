// Column fetching against the server: finds that select only the columns
// the application reads must never hand out a stale or foreign value, and a
// narrowed scan must cost only a few statements more than a full one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/host_interface.h"
#include "driver/table_lookup.h"
#include "model/table_file.h"
#include "record_fixture.h"

namespace qlx::test {
namespace {

constexpr int kFindLT = 0;
constexpr int kFindGE = 3;
constexpr int kFindGT = 4;

class ColumnFetch : public RecordFixture {
 protected:
  void TearDown() override {
    // The driver's switches are process-wide: later tests expect the defaults.
    if (side_) {
      call(87, "1", "", 0);
      call(87, "50", "", 2);
      call(87, "50", "", 4);
      call(35, "", "", 0);
    }
    RecordFixture::TearDown();
  }

  // t5(id, a, b, c) with `rows` rows; index 1 on id, index 2 on a.
  std::string createT5(int rows = 200) {
    std::string table = createTable("t5", "id INT PRIMARY KEY, a INT NOT NULL, b VARCHAR(40), c TEXT, KEY by_a (a, id)",
                                    indexesOn({1}) +
                                        "\nINDEX_NUMBER 2\nINDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 2"
                                        "\nINDEX_SEGMENT_FIELD 1\n");
    runOrFail(*side_, "INSERT INTO " + table +
                          " SELECT seq, 1000 - seq, CONCAT('b-', seq), CONCAT('c-', seq) FROM seq_1_to_" +
                          std::to_string(rows));
    return table;
  }

  // A numbered driver call on `file`: its answer and the errors it raised.
  std::int64_t call(int function, std::string_view s1, std::string_view s2, std::int64_t number, int file = 0,
                    Errors* errors = nullptr, std::string* firstError = nullptr) {
    std::string text1(s1), text2(s2);
    text1.resize(16385, '\0');
    text2.resize(16385, '\0');
    std::int64_t result = 0;
    Errors raised =
        numbersOf([&] { result = DBDK_Driver(file, "QLX_MD", text1.data(), text2.data(), number, nullptr, function); },
                  firstError);
    if (errors != nullptr) *errors = raised;
    return result;
  }

  // Field `field` of `file` and the errors the read raised.
  std::pair<std::string, Errors> read(int file, int field, std::string* firstError = nullptr) {
    std::string value;
    Errors raised = numbersOf([&] { value = get(file, field); }, firstError);
    return {value, raised};
  }

  std::vector<int> findKey(int file, int index, int mode, const std::string& id) {
    DBDK_FileClear(file);
    put(file, 1, id);
    return find(file, index, mode);
  }

  void startIcfTrace() {
    tracePath_ = folder_ / ("icf-" + std::to_string(++traces_) + ".log");
    diag::openTrace({tracePath_.string(), 0, true, true, false});
  }
};

TEST_F(ColumnFetch, TheFirstFindSelectsTheKeyAReadWidensTheNextAndATextColumnForcesAll) {
  std::string table = createT5();
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  startIcfTrace();
  ASSERT_EQ(findKey(1, 1, kFindGE, "5"), Errors{});
  EXPECT_EQ(read(1, 3), (std::pair<std::string, Errors>{"b-5" + std::string(37, ' '), {}}));
  ASSERT_EQ(findKey(1, 1, kFindGE, "10"), Errors{});
  EXPECT_EQ(trimmed(read(1, 3).first), "b-10");
  EXPECT_EQ(call(87, "3", "", 6, 1), 1) << "b came with the find";
  EXPECT_EQ(call(87, "4", "", 6, 1), 0) << "c did not";
  EXPECT_EQ(read(1, 4), (std::pair<std::string, Errors>{"c-10", {}}));
  for (int field = 1; field <= 4; ++field) EXPECT_EQ(call(87, std::to_string(field), "", 6, 1), 1) << field;
  std::string trace = stopTrace();

  std::size_t first = trace.find("ICF --> SelectKeyColumnsOnly");
  ASSERT_NE(first, std::string::npos) << trace;
  std::size_t narrow = trace.find("select `id` from", first);
  std::size_t refresh = trace.find("ICF --> RefreshRecordBuffer \t- " + table + " - due Column - b\n", narrow);
  std::size_t widened = trace.find("select `id`, `b` from", refresh);
  std::size_t forced = trace.find("due Column - c - and Force all Columns!", widened);
  EXPECT_NE(narrow, std::string::npos) << trace;
  EXPECT_NE(refresh, std::string::npos) << trace;
  EXPECT_NE(widened, std::string::npos) << trace;
  EXPECT_NE(forced, std::string::npos) << trace;
  EXPECT_EQ(trace.find("select `id`, `b` from", forced), std::string::npos) << "the refresh read every column";
}

TEST_F(ColumnFetch, FirstSharesTheGtSlotAndLastTheLtSlot) {
  createT5(20);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  startIcfTrace();
  DBDK_FileClear(1);
  ASSERT_EQ(find(1, 1, kFindGE), Errors{});  // from a cleared buffer: FIRST
  ASSERT_EQ(find(1, 1, kFindGT), Errors{});
  DBDK_FileClear(1);
  ASSERT_EQ(find(1, 1, kFindLT), Errors{});  // LAST
  ASSERT_EQ(find(1, 1, kFindLT), Errors{});
  std::string trace = stopTrace();
  std::vector<std::string> counts;
  for (std::size_t at = trace.find("FindCount: "); at != std::string::npos; at = trace.find("FindCount: ", at + 1)) {
    counts.push_back(trace.substr(at + 11, trace.find('\n', at) - at - 11));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "1", "2"})) << trace;
  EXPECT_NE(trace.find("AddReference \t\t- Find FIRST BY Index.1 FileHandle: 1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("AddReference \t\t- Find LAST BY Index.1 FileHandle: 1"), std::string::npos) << trace;
}

TEST_F(ColumnFetch, AtTheCheckpointAColumnUnreadForTheColumnLifeDropsOut) {
  createT5(20);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  startIcfTrace();
  call(87, "2", "", 2);
  call(87, "1", "", 4);
  EXPECT_EQ(call(87, "", "", 3), 2);
  EXPECT_EQ(call(87, "", "", 5), 1);
  ASSERT_EQ(findKey(1, 1, 2, "1"), Errors{});
  EXPECT_EQ(trimmed(read(1, 3).first), "b-1");
  ASSERT_EQ(findKey(1, 1, 2, "2"), Errors{});
  EXPECT_EQ(call(87, "3", "", 6, 1), 1) << "read at the last find: selected";
  ASSERT_EQ(findKey(1, 1, 2, "3"), Errors{});
  EXPECT_EQ(call(87, "3", "", 6, 1), 0) << "unread for two finds: dropped at the checkpoint";
  EXPECT_EQ(trimmed(read(1, 3).first), "b-3") << "and still read correctly";
  std::string trace = stopTrace();
  EXPECT_NE(trace.find("ICF --> CheckpointIntervalReached"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ICF --> CheckPointInterval: 2"), std::string::npos);

  // Settings below 1 are ignored; huge ones neither overflow nor wrap.
  call(87, "0", "", 2);
  call(87, "-5", "", 4);
  EXPECT_EQ(call(87, "", "", 3), 2);
  EXPECT_EQ(call(87, "", "", 5), 1);
  call(87, "99999999999", "", 2);
  call(87, "99999999999", "", 4);
  EXPECT_EQ(call(87, "", "", 3), 2147483647);
  for (int id = 4; id <= 8; ++id) {
    ASSERT_EQ(findKey(1, 1, 2, std::to_string(id)), Errors{});
    EXPECT_EQ(trimmed(read(1, 3).first), "b-" + std::to_string(id));
  }
}

// Each case finds a record with a narrowed find, then does something between
// the find and the read of a field the find left out.
TEST_F(ColumnFetch, AFieldLeftOutReadsTheFoundRowOrFailsButNeverAnotherRowsValue) {
  std::string table = createT5(20);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));

  // The row is gone: "not found", and an empty value rather than the last row's.
  ASSERT_EQ(findKey(1, 1, 2, "7"), Errors{});
  EXPECT_EQ(call(87, "3", "", 6, 1), 0);
  runOrFail(*side_, "DELETE FROM " + table + " WHERE id = 7");
  EXPECT_EQ(read(1, 3), (std::pair<std::string, Errors>{std::string(40, ' '), {25}}));

  // The buffer's key changed: the row found is still the one read.
  ASSERT_EQ(findKey(1, 1, 1, "5"), Errors{}) << "LE: a slot that has never read b";
  put(1, 1, "6");
  EXPECT_EQ(read(1, 3), (std::pair<std::string, Errors>{"b-5" + std::string(37, ' '), {}}));

  // Marked TRUE: the current row's value now, and every find fetches it.
  DBDK_FileClear(1);
  put(1, 2, "991");
  put(1, 1, "9");
  ASSERT_EQ(find(1, 2, 2), Errors{}) << "by a: the slot of index 2 has never read b";
  EXPECT_EQ(call(87, "3", "", 6, 1), 0);
  Errors errors;
  EXPECT_EQ(call(7, "TRUE", "", 3, 1, &errors), 0);
  EXPECT_EQ(errors, Errors{});
  EXPECT_EQ(call(87, "3", "", 7, 1), 1);
  EXPECT_EQ(trimmed(read(1, 3).first), "b-9");
  DBDK_FileClear(1);
  put(1, 2, "990");
  put(1, 1, "10");
  ASSERT_EQ(find(1, 2, 2), Errors{});
  EXPECT_EQ(call(87, "3", "", 6, 1), 1);

  // Marked FALSE: left out, and a read fails unless function 35 allows it.
  call(7, "FALSE", "", 3, 1);
  ASSERT_EQ(findKey(1, 1, kFindGE, "11"), Errors{});
  EXPECT_EQ(call(87, "3", "", 6, 1), 0);
  std::string text;
  auto [value, raised] = read(1, 3, &text);
  EXPECT_EQ(raised, Errors{25000});
  EXPECT_EQ(text, table + ".b was defined to do not receive a value during a FIND");
  EXPECT_EQ(trimmed(value), "");
  call(35, "", "", 1);
  EXPECT_EQ(read(1, 3), (std::pair<std::string, Errors>{"b-11" + std::string(36, ' '), {}}));
  call(35, "", "", 0);

  // Switched off for the driver: every column comes with every find.
  startIcfTrace();
  call(87, "0", "", 0);
  EXPECT_EQ(call(87, "", "", 1), 0);
  ASSERT_EQ(findKey(1, 1, kFindGE, "12"), Errors{});
  for (int field = 1; field <= 4; ++field) EXPECT_EQ(call(87, std::to_string(field), "", 6, 1), 1) << field;
  EXPECT_NE(stopTrace().find("ICF --> Disabled!"), std::string::npos);
  call(87, "1", "", 0);
}

// Every mode on every index, one row and ten rows at a time, forwards and
// backwards, reading a random choice of fields on each record: with column
// fetching on, the driver gives exactly what it gives with it off, and that
// is what the server holds.
TEST_F(ColumnFetch, ScansReadTheSameValuesWithColumnFetchingOnAndOffAsTheServerHolds) {
  std::string table = createTable(
      "oracle_icf",
      "id INT PRIMARY KEY, grp INT NOT NULL, name VARCHAR(12), note TEXT, amount DECIMAL(8,2) NOT NULL, day DATE,"
      " KEY by_grp (grp, id), KEY by_name (name, id)",
      "PRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 1\nINDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 2\n"
      "INDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 2\nINDEX_SEGMENT_FIELD 1\n\nINDEX_NUMBER 3\n"
      "INDEX_NUMBER_SEGMENTS 2\nINDEX_SEGMENT_FIELD 3\nINDEX_SEGMENT_FIELD 1\n");
  std::mt19937 random(20261215);
  const char* names[] = {"ash", "birch", "cedar", "elm", "fir"};
  std::map<int, std::vector<std::string>> server;  // id -> grp, name, note as the driver reads them
  std::string insert = "INSERT INTO " + table + " VALUES ";
  for (int id = 2; id <= 160; id += 2) {
    std::string grp = std::to_string(random() % 6);
    bool nullName = random() % 7 == 0, nullNote = random() % 4 == 0;
    std::string name = nullName ? "" : names[random() % 5];
    std::string note = nullNote ? "" : "note " + std::to_string(random() % 1000) + std::string(random() % 300, 'x');
    insert += "(" + std::to_string(id) + "," + grp + "," + (nullName ? "NULL" : "'" + name + "'") + "," +
              (nullNote ? "NULL" : "'" + note + "'") + "," + std::to_string(random() % 10000) + ".25," +
              (random() % 3 == 0 ? "NULL" : "'2020-01-" + std::to_string(10 + random() % 18) + "'") + "),";
    server[id] = {grp == "0" ? "" : grp, name, note};  // a numeric zero reads as empty
  }
  insert.pop_back();
  runOrFail(*side_, insert);
  const std::vector<std::vector<int>> keyFields = {{1}, {2, 1}, {3, 1}};

  // One walk: the transcript of what was found and read.
  auto walk = [&](bool narrowing) {
    call(87, narrowing ? "1" : "0", "", 0);
    std::mt19937 choose(7);
    std::vector<std::string> transcript;
    for (int rows : {1, 10}) {
      DBDK_FileClose(1, 0);
      open("oracle_icf", 1);
      call(rows == 1 ? 12 : 13, "", "", rows, 1);
      for (int index = 1; index <= 3; ++index) {
        for (int mode = 0; mode <= 4; ++mode) {
          for (int sample = 0; sample < 3; ++sample) {
            int id = 2 * static_cast<int>(1 + choose() % 80) + (sample == 2 ? 1 : 0);
            DBDK_FileClear(1);
            const std::vector<std::string>& row = server.count(id) ? server[id] : server[id - 1];
            for (int field : keyFields[static_cast<std::size_t>(index - 1)]) {
              put(1, field, field == 1 ? std::to_string(id) : field == 2 ? row[0] : row[1]);
            }
            int next = mode <= 1 ? kFindLT : kFindGT;
            for (int step = 0; step < 6; ++step) {
              Errors errors = find(1, index, step == 0 ? mode : next);
              std::string line = "index " + std::to_string(index) + " mode " + std::to_string(mode) + " step " +
                                 std::to_string(step) + ":";
              if (!errors.empty()) {
                transcript.push_back(line + " error " + std::to_string(errors.front()));
                break;
              }
              int foundId = std::stoi(get(1, 1));
              line += " id " + std::to_string(foundId);
              std::vector<int> fields = {2, 3, 4, 5, 6};
              std::shuffle(fields.begin(), fields.end(), choose);
              fields.resize(choose() % 6);
              for (int field : fields) {
                auto [value, raised] = read(1, field);
                EXPECT_EQ(raised, Errors{}) << line << " field " << field;
                line += " f" + std::to_string(field) + "=" + value;
                const std::vector<std::string>& expected = server.at(foundId);
                // grp, name (blank-padded) and note against the server; the rest against the other run.
                std::string seen = field == 3 ? trimmed(value) : value;
                if (field >= 2 && field <= 4) {
                  EXPECT_EQ(seen, expected[static_cast<std::size_t>(field - 2)]) << line;
                }
              }
              transcript.push_back(line);
            }
            // From the record in the buffer, by another index: its key comes from fields never read.
            int other = index % 3 + 1;
            Errors errors = find(1, other, kFindGT);
            transcript.push_back("then GT by " + std::to_string(other) + ": " +
                                 (errors.empty() ? get(1, 1) : "error " + std::to_string(errors.front())));
          }
        }
      }
    }
    return transcript;
  };
  ASSERT_NO_FATAL_FAILURE(open("oracle_icf", 1));
  std::vector<std::string> narrowed = walk(true);
  std::vector<std::string> full = walk(false);
  ASSERT_EQ(narrowed.size(), full.size());
  for (std::size_t i = 0; i < full.size(); ++i) ASSERT_EQ(narrowed[i], full[i]) << "line " << i;
  EXPECT_GT(full.size(), 300u);
}

// A find by another index starts from the found row's values of that
// index's key, which the narrowed find did not fetch.
TEST_F(ColumnFetch, AFindByAnotherIndexStartsFromTheFoundRowsKey) {
  createT5(20);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  ASSERT_EQ(findKey(1, 1, 2, "5"), Errors{});
  ASSERT_EQ(call(87, "2", "", 6, 1), 0) << "a did not come with the find";
  ASSERT_EQ(find(1, 2, kFindGT), Errors{});
  EXPECT_EQ(get(1, 1), "4") << "after (995, 5) in the order of a comes (996, 4)";
  ASSERT_EQ(find(1, 1, kFindLT), Errors{});
  EXPECT_EQ(get(1, 1), "3");
}

// A value first read inside a transaction may be rolled back with it: after
// the abort the field reads what the server then holds.
TEST_F(ColumnFetch, AValueFirstReadInsideAnAbortedTransactionIsReadAgain) {
  std::string table = createT5(80);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  ASSERT_NO_FATAL_FAILURE(open("t5", 2));
  ASSERT_EQ(findKey(1, 1, 2, "60"), Errors{});
  DBDK_TransactionStart();
  ASSERT_EQ(findKey(2, 1, 2, "60"), Errors{});
  put(2, 3, "txb60");
  put(2, 2, "123");
  ASSERT_EQ(save(2), Errors{});
  EXPECT_EQ(trimmed(read(1, 3).first), "txb60") << "the transaction's own value, while it lasts";
  EXPECT_EQ(read(1, 2).first, "123");
  ASSERT_EQ(numbersOf([] { DBDK_TransactionAbort(); }), Errors{});
  EXPECT_EQ(single("SELECT b FROM " + table + " WHERE id = 60"), "b-60");
  EXPECT_EQ(trimmed(read(1, 3).first), "b-60");
  EXPECT_EQ(read(1, 2).first, "940");
  EXPECT_EQ(trimmed(read(1, 4).first), "c-60");
  EXPECT_EQ(trimmed(read(1, 3).first), "b-60") << "one version of the row";
}

// A row of the application's own SQL fetched into the record leaves the
// fields it does not map as the found record had them, read or not.
TEST_F(ColumnFetch, AnEmbeddedRowPutIntoTheRecordKeepsTheUnreadFieldsOfTheFoundOne) {
  createT5(80);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  ASSERT_EQ(findKey(1, 1, 2, "61"), Errors{});
  ASSERT_EQ(call(87, "2", "", 6, 1), 0);
  Errors errors;
  call(22, "", "SELECT 1", 0, 1, &errors);
  call(22, "", "", 5, 1, &errors);
  call(22, "", "", 6, 1, &errors);
  ASSERT_EQ(errors, Errors{});
  EXPECT_EQ(read(1, 2), (std::pair<std::string, Errors>{"939", {}}));
  EXPECT_EQ(trimmed(read(1, 3).first), "b-61");
}

// A save of a narrowed record writes what the application changed and
// leaves the rest as the server holds it, whatever changed there since the
// find; no field it never read is written blank.
TEST_F(ColumnFetch, ASaveOfANarrowedRecordWritesTheApplicationsChangesOnly) {
  std::string table = createT5(30);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    std::string id = inTransaction ? "21" : "20";
    ASSERT_EQ(findKey(1, 1, 2, id), Errors{});
    ASSERT_EQ(call(87, "3", "", 6, 1), 0) << "b was left out";
    runOrFail(*side_, "UPDATE " + table + " SET b = 'side', c = NULL WHERE id = " + id);
    if (inTransaction) DBDK_TransactionStart();
    put(1, 2, "7");
    ASSERT_EQ(save(1), Errors{});
    if (inTransaction) {
      ASSERT_EQ(numbersOf([] { DBDK_TransactionCommit(); }), Errors{});
    }
    Rows stored = rows("SELECT a, b, c FROM " + table + " WHERE id = " + id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (std::vector<std::optional<std::string>>{"7", "side", std::nullopt}));
    EXPECT_EQ(trimmed(read(1, 3).first), "side") << "the buffer holds the row as saved";
  }
}

TEST_F(ColumnFetch, TwoHandlesOnOneTableKeepTheirOwnSelections) {
  createT5(20);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  ASSERT_NO_FATAL_FAILURE(open("t5", 2));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(findKey(1, 1, kFindGE, "3"), Errors{});
    ASSERT_EQ(findKey(2, 1, kFindGE, "4"), Errors{});
    EXPECT_EQ(trimmed(read(1, 3).first), "b-3");
    EXPECT_EQ(trimmed(read(2, 4).first), "c-4");
  }
  EXPECT_EQ(call(87, "3", "", 6, 1), 1);
  EXPECT_EQ(call(87, "4", "", 6, 1), 0) << "handle 1 never read c";
  EXPECT_EQ(call(87, "4", "", 6, 2), 1);
  EXPECT_EQ(trimmed(read(1, 4).first), "c-3");
  EXPECT_EQ(trimmed(read(2, 3).first), "b-4");
}

TEST_F(ColumnFetch, BadArgumentsAreRefused) {
  createT5(5);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  Errors errors;
  call(87, "", "", 9, 1, &errors);
  EXPECT_EQ(errors, Errors{4099});
  for (std::int64_t field : {0, -1, 5, 99}) {
    EXPECT_EQ(call(7, "TRUE", "", field, 1, &errors), -1);
    EXPECT_EQ(errors, Errors{77}) << field;
  }
  EXPECT_EQ(call(7, "MAYBE", "", 2, 1, &errors), -1);
  EXPECT_EQ(errors, Errors{54});
  call(87, "2", "", 6, 0, &errors);
  EXPECT_EQ(errors, Errors{72}) << "a field needs an open table";
  call(87, "x", "", 6, 1, &errors);
  EXPECT_EQ(errors, Errors{77});
}

TEST_F(ColumnFetch, ANarrowedScanCostsAtMostThreeStatementsMore) {
  createT5(150);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  auto executed = [&] {
    std::string text1(16385, '\0'), text2(16385, '\0');
    std::string sql = "SHOW SESSION STATUS LIKE 'Com_stmt_execute'";
    std::copy(sql.begin(), sql.end(), text2.begin());
    EXPECT_EQ(DBDK_Driver(0, "QLX_MD", text1.data(), text2.data(), 0, nullptr, 22), 0);
    EXPECT_EQ(DBDK_Driver(0, "QLX_MD", text1.data(), text2.data(), 5, nullptr, 22), 0);
    EXPECT_EQ(DBDK_Driver(0, "QLX_MD", text1.data(), text2.data(), 6, nullptr, 22), 0);
    std::string two = "2";
    std::copy(two.begin(), two.end(), text1.begin());
    text1[1] = '\0';
    DBDK_Driver(0, "QLX_MD", text1.data(), text2.data(), 7, nullptr, 22);
    EXPECT_EQ(host().takeErrors().size(), 0u);
    return std::stoll(text2.c_str());
  };
  // A GT scan of 100 rows from id 1, reading b on every row: the statements it cost.
  auto scanReadingB = [&] {
    long long before = executed();
    EXPECT_EQ(findKey(1, 1, kFindGE, "1"), Errors{});
    for (int i = 1; i <= 100; ++i) {
      EXPECT_EQ(trimmed(read(1, 3).first), "b-" + std::to_string(i));
      if (i < 100) {
        EXPECT_EQ(find(1, 1, kFindGT), Errors{});
      }
    }
    return executed() - before;
  };
  long long narrowed = scanReadingB();
  DBDK_FileClose(1, 0);
  call(87, "0", "", 0);
  ASSERT_NO_FATAL_FAILURE(open("t5", 1));
  long long full = scanReadingB();
  EXPECT_GT(full, 0);
  EXPECT_LE(narrowed, full + 3) << "narrowed " << narrowed << ", full " << full;
}

}  // namespace
}  // namespace qlx::test
