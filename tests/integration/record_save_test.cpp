// Saving and deleting records through the driver's entries, with the server
// as the oracle: a side connection reads what was stored, and a second file
// handle finds the saved row afresh, which the first handle's buffer must
// read exactly alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/global_settings.h"
#include "connection_fixture.h"
#include "driver/driver_globals.h"
#include "driver/exports.h"
#include "driver/server_entry.h"
#include "driver/table_lookup.h"
#include "driver_session.h"
#include "record_fixture.h"
#include "host/host_runtime.h"
#include "model/host_attributes.h"
#include "sqlengine/sql_table.h"

namespace qlx {
namespace {

using test::Errors;
using test::indexesOn;
using test::kFileAllowNull;
using test::kFilePreserveRecnum;
using test::kFileRetrieveRecnum;
using test::kFindEQ;
using Rows = test::Rows;
using RecordSaves = test::RecordFixture;

// Every combination of the table's NULL setting, FORCE_FIELDS_NOT_NULL,
// whether the application assigned the empty value, and the host's date
// format, over columns of each type, nullable or not, with or without a
// server default: after the insert, the buffer reads exactly what a fresh
// find of the stored row reads, and a field holds NULL exactly where the
// server does.
TEST_F(RecordSaves, AfterAnInsertTheBufferReadsWhatTheServerStoredForEveryNullAndDefaultRule) {
  const std::string columns =
      "RECNUM INT AUTO_INCREMENT PRIMARY KEY, a_nn VARCHAR(8) NOT NULL, a_n VARCHAR(8) NULL,"
      " a_nnd VARCHAR(8) NOT NULL DEFAULT 'X', a_nd VARCHAR(8) NULL DEFAULT 'X',"
      " n_nn INT NOT NULL, n_n INT NULL, n_nnd INT NOT NULL DEFAULT 7, n_nd DECIMAL(6,2) NULL DEFAULT 7.5,"
      " d_nn DATE NOT NULL, d_n DATE NULL, d_nnd DATE NOT NULL DEFAULT '2000-01-01', d_nd DATE NULL DEFAULT '2000-01-01',"
      " t_nnd TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, t_nd DATETIME NULL DEFAULT CURRENT_TIMESTAMP";
  const std::string table = createTable("nulls", columns);
  const char* names[] = {"a_nn", "a_n", "a_nnd", "a_nd", "n_nn", "n_n", "n_nnd", "n_nd",
                         "d_nn", "d_n", "d_nnd", "d_nd", "t_nnd", "t_nd"};
  const int fields = static_cast<int>(std::size(names));
  ASSERT_NO_FATAL_FAILURE(open("nulls", 1));
  ASSERT_NO_FATAL_FAILURE(open("nulls", 2));
  for (int allowNull : {0, 1}) {
    for (bool forceNotNull : {false, true}) {
      for (bool assigned : {false, true}) {
        for (int dateFormat : {0, 2}) {
          SCOPED_TRACE("allow null " + std::to_string(allowNull) + (forceNotNull ? ", forced not null" : "") +
                       (assigned ? ", assigned" : "") + ", date format " + std::to_string(dateFormat));
          host().setAttribute(0, 0, 0, DF_DATE_FORMAT, dateFormat);
          config::driverSettings().forceFieldsNotNull = forceNotNull;
          setAttribute(1, kFileAllowNull, allowNull);
          DBDK_FileClear(1);
          if (assigned) {
            // An empty value the application put there: first something, then nothing.
            for (int field = 1; field <= fields; ++field) {
              bool date = names[field - 1][0] == 'd' || names[field - 1][0] == 't';
              put(1, field, date ? (dateFormat == 2 ? "2001/02/03" : "02/03/2001") : "1");
              put(1, field, "");
            }
          }
          ASSERT_EQ(save(1), Errors{});
          std::string recnum = get(1, 0);
          ASSERT_EQ(recnum, single("SELECT MAX(RECNUM) FROM " + table));
          DBDK_FileClear(2);
          put(2, 0, recnum);
          ASSERT_EQ(find(2, 0), Errors{});
          TableFile* saved = lookupTableFile(1, false);
          Rows stored = rows("SELECT * FROM " + table + " WHERE RECNUM = " + recnum);
          ASSERT_EQ(stored.size(), 1u);
          for (int field = 1; field <= fields; ++field) {
            SCOPED_TRACE(names[field - 1]);
            EXPECT_EQ(get(1, field), get(2, field));
            EXPECT_EQ(saved->fields[static_cast<std::size_t>(field)].holdsNull, !stored[0][field].has_value());
          }
        }
      }
    }
  }
}

TEST_F(RecordSaves, AnUpdateWritesOnlyTheChangedColumnsAndLeavesOtherSessionsChangesAlone) {
  const std::string table = createTable("w", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(20) NOT NULL,"
                                             " CITY VARCHAR(20) NULL, ZIP VARCHAR(10) NULL");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'Ann', 'Bern', '3000')");
  ASSERT_NO_FATAL_FAILURE(open("w", 1));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  test::runOrFail(*side_, "UPDATE " + table + " SET CITY = 'Basel' WHERE RECNUM = 1");
  put(1, 1, "Anna");
  ASSERT_EQ(attribute(1, DF_FILE_STATUS), 2);
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT NAME, CITY, ZIP FROM " + table),
            (Rows{{std::string("Anna"), std::string("Basel"), std::string("3000")}}));
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 1);
  EXPECT_EQ(attribute(1, DF_FILE_CHANGED), 0);
  // Saving an unchanged record sends nothing: the side connection's change stays.
  test::runOrFail(*side_, "UPDATE " + table + " SET NAME = 'Other' WHERE RECNUM = 1");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + table), "Other");
}

// The row an update or delete addresses is the one found or saved, whatever
// the application did to the key fields in the buffer since.
TEST_F(RecordSaves, AKeyChangedInTheBufferMovesTheFoundRowAndNeverTouchesAnother) {
  const std::string table = createTable("keyed", "CODE VARCHAR(4) NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES ('A', 'first'), ('C', 'third')");
  ASSERT_NO_FATAL_FAILURE(open("keyed", 1));
  put(1, 1, "A");
  ASSERT_EQ(find(1, 1), Errors{});
  put(1, 1, "B");
  ASSERT_EQ(save(1), Errors{});
  put(1, 2, "second");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + table + " ORDER BY CODE"),
            (Rows{{std::string("B"), std::string("second")}, {std::string("C"), std::string("third")}}));

  // Onto a key another row has: refused as a duplicate, nothing changed.
  put(1, 1, "C");
  std::string text;
  EXPECT_EQ(save(1, &text), Errors{28});
  EXPECT_NE(text.find(" (" + table + ")"), std::string::npos) << text;
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 2);
  EXPECT_EQ(get(1, 1), "C   ");
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + table + " ORDER BY CODE"),
            (Rows{{std::string("B"), std::string("second")}, {std::string("C"), std::string("third")}}));
  // Corrected, the same buffer saves into its own row.
  put(1, 1, "D");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT CODE FROM " + table + " ORDER BY CODE"), (Rows{{std::string("C")}, {std::string("D")}}));
}

TEST_F(RecordSaves, ARowAnotherSessionDeletedIsNeitherUpdatedNorDeletedAndTheBufferStays) {
  const std::string table = createTable("gone", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'x'), (2, 'y')");
  ASSERT_NO_FATAL_FAILURE(open("gone", 1));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  test::runOrFail(*side_, "DELETE FROM " + table + " WHERE RECNUM = 1");
  put(1, 1, "changed");
  EXPECT_EQ(save(1), Errors{25});
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 2);
  EXPECT_EQ(get(1, 1), "changed   ");
  EXPECT_EQ(remove(1), Errors{25});
  EXPECT_EQ(rows("SELECT RECNUM, NAME FROM " + table), (Rows{{std::string("2"), std::string("y")}}));
}

TEST_F(RecordSaves, RecordNumbersComeFromTheInsertItself) {
  const std::string table = createTable("numbers", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  test::runOrFail(*side_, "ALTER TABLE " + table + " AUTO_INCREMENT = 41");
  ASSERT_NO_FATAL_FAILURE(open("numbers", 1));
  for (int retrieve : {1, 0}) {
    setAttribute(1, kFileRetrieveRecnum, retrieve);
    DBDK_FileClear(1);
    put(1, 1, "r" + std::to_string(retrieve));
    ASSERT_EQ(save(1), Errors{});
    EXPECT_EQ(get(1, 0), single("SELECT RECNUM FROM " + table + " WHERE NAME = 'r" + std::to_string(retrieve) + "'"));
  }
  // A record number the application gives is kept.
  setAttribute(1, kFilePreserveRecnum, 1);
  DBDK_FileClear(1);
  put(1, 0, "500");
  put(1, 1, "kept");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 0), "500");
  EXPECT_EQ(single("SELECT NAME FROM " + table + " WHERE RECNUM = 500"), "kept");
}

TEST_F(RecordSaves, AnIdentityColumnAddressesTheRowItsInsertMade) {
  const std::string table = createTable("ident", "ID INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (7, 'other')");
  ASSERT_NO_FATAL_FAILURE(open("ident", 1));
  DBDK_FileClear(1);
  put(1, 2, "new");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 1), "8");
  put(1, 2, "renamed");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT ID, NAME FROM " + table + " ORDER BY ID"),
            (Rows{{std::string("7"), std::string("other")}, {std::string("8"), std::string("renamed")}}));
  // Deleted without a find in between: the inserted row goes.
  ASSERT_EQ(remove(1), Errors{});
  EXPECT_EQ(rows("SELECT ID FROM " + table), (Rows{{std::string("7")}}));
}

// Values travel as parameters: quotes, backslashes, control bytes and
// multi-byte text arrive byte for byte, by insert and by update, and no
// statement's text contains them.
TEST_F(RecordSaves, AwkwardTextIsStoredByteForByte) {
  const std::string table = createTable("bytes", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, T VARCHAR(40) NOT NULL,"
                                                 " L VARCHAR(20) CHARACTER SET latin1 NOT NULL");
  test::runOrFail(*side_, "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES,ANSI_QUOTES')");
  ASSERT_NO_FATAL_FAILURE(open("bytes", 1));
  const std::string values[] = {"O'Brien \\ \"q\"", std::string("line\nfeed"), std::string("nul\0byte", 8),
                                "Zo\xC3\xAB"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    DBDK_FileClear(1);
    put(1, 1, value);
    put(1, 2, "Zo\xC3\xAB");
    ASSERT_EQ(save(1), Errors{});
    std::string recnum = get(1, 0);
    auto hexOf = [](const std::string& text) {
      static const char* digits = "0123456789ABCDEF";
      std::string hex;
      for (unsigned char c : text) hex += std::string{digits[c >> 4], digits[c & 15]};
      return hex;
    };
    EXPECT_EQ(single("SELECT HEX(T) FROM " + table + " WHERE RECNUM = " + recnum), hexOf(value));
    // The latin1 column holds the character, not its UTF-8 bytes.
    EXPECT_EQ(single("SELECT HEX(L) FROM " + table + " WHERE RECNUM = " + recnum), "5A6FEB");
    put(1, 1, "x" + value);
    ASSERT_EQ(save(1), Errors{});
    EXPECT_EQ(single("SELECT HEX(T) FROM " + table + " WHERE RECNUM = " + recnum), hexOf("x" + value));
  }
}

TEST_F(RecordSaves, AFailedInsertLeavesTheBufferAsItWasAndACorrectedSaveStoresOneRow) {
  const std::string table = createTable("dup", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, CODE VARCHAR(4) NOT NULL,"
                                               " NAME VARCHAR(10) NULL, UNIQUE KEY by_code (CODE)");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'A', 'taken')");
  ASSERT_NO_FATAL_FAILURE(open("dup", 1));
  DBDK_FileClear(1);
  put(1, 1, "A");
  put(1, 2, "mine");
  EXPECT_EQ(save(1), Errors{28});
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 0);
  EXPECT_EQ(attribute(1, DF_FILE_CHANGED), 1);
  EXPECT_EQ(get(1, 1), "A   ");
  EXPECT_EQ(get(1, 2), "mine      ");
  put(1, 1, "B");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + table + " ORDER BY CODE"),
            (Rows{{std::string("A"), std::string("taken")}, {std::string("B"), std::string("mine")}}));
}

TEST_F(RecordSaves, AfterASaveFieldsReadTheSavedRowNotTheLastFind) {
  const std::string table = createTable("reads", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL,"
                                                 " CITY VARCHAR(10) NOT NULL DEFAULT 'Here',"
                                                 " UPPER_NAME VARCHAR(10) AS (UPPER(NAME)) VIRTUAL");
  test::runOrFail(*side_, "INSERT INTO " + table + " (RECNUM, NAME, CITY) VALUES (1, 'Ann', 'There')");
  ASSERT_NO_FATAL_FAILURE(open("reads", 1));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  // A new record made from a cleared buffer: the default, not the found row's city.
  DBDK_FileClear(1);
  put(1, 1, "Bob");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 2), "Here      ");
  EXPECT_EQ(get(1, 3), "BOB       ");
  // Found, changed and saved: the new value, and the computed column follows it.
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  put(1, 1, "Cy");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 1), "Cy        ");
  EXPECT_EQ(get(1, 3), "CY        ");
  EXPECT_EQ(single("SELECT UPPER_NAME FROM " + table + " WHERE RECNUM = 1"), "CY");
}

TEST_F(RecordSaves, ADeleteKeepsTheValuesAndASaveAfterItInsertsANewRow) {
  const std::string table = createTable("del", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'Ann'), (2, 'Bob')");
  ASSERT_NO_FATAL_FAILURE(open("del", 1));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  ASSERT_EQ(remove(1), Errors{});
  EXPECT_EQ(rows("SELECT RECNUM FROM " + table), (Rows{{std::string("2")}}));
  EXPECT_EQ(get(1, 1), "Ann       ");
  EXPECT_EQ(get(1, 0), "0");
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 0);
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT RECNUM, NAME FROM " + table + " ORDER BY RECNUM"),
            (Rows{{std::string("2"), std::string("Bob")}, {std::string("3"), std::string("Ann")}}));
  // A cleared buffer holds no record: nothing is deleted.
  DBDK_FileClear(1);
  EXPECT_EQ(remove(1), Errors{25});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "2");
}

TEST_F(RecordSaves, EmptyingATableTruncatesOutsideATransactionAndDeletesInsideOne) {
  const std::string table = createTable("zero", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  test::runOrFail(*side_, "INSERT INTO " + table + " (NAME) VALUES ('a'), ('b'), ('c')");
  ASSERT_NO_FATAL_FAILURE(open("zero", 1));
  EXPECT_EQ(attribute(1, DF_FILE_RECORDS_USED), 3);
  EXPECT_EQ(numbersOf([] { DBDK_FileDeleteAllRecords(1); }), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "0");
  DBDK_FileClear(1);
  put(1, 1, "first");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 0), "1");

  // Inside a transaction the rows are deleted, and its abort brings them back.
  sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
  ASSERT_TRUE(session->beginTransaction(sqlengine::TransactionLocks::none));
  EXPECT_EQ(numbersOf([] { DBDK_FileDeleteAllRecords(1); }), Errors{});
  EXPECT_EQ(session->transactionDepth(), 1);
  ASSERT_TRUE(session->rollbackTransaction());
  EXPECT_EQ(single("SELECT NAME FROM " + table), "first");
}

TEST_F(RecordSaves, RowCountsNameTheirOwnTableAndAGoneTableIsAnError) {
  // "_" in a MyISAM table's name matches any character in a LIKE pattern, and "\\" escapes the next one.
  const std::string table = createTable("a_b", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, N INT NOT NULL");
  const std::string backslashed = "b\\c_" + std::to_string(getpid());
  tables_.push_back("`" + backslashed + "`");
  test::runOrFail(*side_, "CREATE OR REPLACE TABLE `" + backslashed +
                              "` (RECNUM INT AUTO_INCREMENT PRIMARY KEY, N INT NOT NULL) ENGINE=MyISAM");
  test::runOrFail(*side_, "INSERT INTO `" + backslashed + "` (N) VALUES (1), (2), (3)");
  std::ofstream(folder_ / "backslash.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << server_.database << "\nTABLE_NAME "
                                           << backslashed << "\n";
  const std::string lookalike = createTable("aXb", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, N INT NOT NULL");
  test::runOrFail(*side_, "ALTER TABLE " + table + " ENGINE=MyISAM");
  test::runOrFail(*side_, "ALTER TABLE " + lookalike + " ENGINE=MyISAM");
  test::runOrFail(*side_, "INSERT INTO " + table + " (N) VALUES (1), (2)");
  test::runOrFail(*side_, "INSERT INTO " + lookalike + " (N) VALUES (1), (2), (3), (4), (5)");
  // A table of the same name in another database counts its own rows.
  const std::string other = "qlx_demo";
  tables_.push_back(other + "." + table);
  test::runOrFail(*side_, "CREATE OR REPLACE TABLE " + other + "." + table + " (RECNUM INT PRIMARY KEY) ENGINE=MyISAM");
  test::runOrFail(*side_, "INSERT INTO " + other + "." + table + " VALUES (1), (2), (3), (4), (5), (6), (7)");
  std::ofstream(folder_ / "elsewhere.int") << "DRIVER_NAME QLX_MD\nDB_NAME " << other << "\nTABLE_NAME " << table
                                           << "\n";
  ASSERT_NO_FATAL_FAILURE(open("a_b", 1));
  ASSERT_NO_FATAL_FAILURE(open("elsewhere", 2));
  ASSERT_NO_FATAL_FAILURE(open("backslash", 3));
  EXPECT_EQ(attribute(1, DF_FILE_RECORDS_USED), 2);
  EXPECT_EQ(attribute(2, DF_FILE_RECORDS_USED), 7);
  EXPECT_EQ(attribute(3, DF_FILE_RECORDS_USED), 3);
  EXPECT_TRUE(host().takeErrors().empty());
  test::runOrFail(*side_, "DROP TABLE " + table);
  EXPECT_EQ(numbersOf([&] { EXPECT_EQ(attribute(1, DF_FILE_RECORDS_USED), 0); }), Errors{25001});
}

// Errors the server raises on a write, injected by triggers: an update that
// deadlocks, a follow-up of an insert that fails.
TEST_F(RecordSaves, ADeadlockedUpdateKeepsTheChangeForARetry) {
  const std::string table = createTable("deadlock", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  const std::string failures = table + "_fail";
  tables_.push_back(failures);
  // A non-transactional counter: the failed statement's rollback does not restore it.
  test::runOrFail(*side_, "CREATE OR REPLACE TABLE " + failures + " (n INT) ENGINE=MyISAM");
  test::runOrFail(*side_, "INSERT INTO " + failures + " VALUES (1)");
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_t BEFORE UPDATE ON " + table +
                              " FOR EACH ROW BEGIN IF (SELECT n FROM " + failures + ") > 0 THEN UPDATE " + failures +
                              " SET n = n - 1; SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT ="
                              " 'Deadlock found when trying to get lock'; END IF; END");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'old')");
  ASSERT_NO_FATAL_FAILURE(open("deadlock", 1));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  put(1, 1, "new");
  EXPECT_EQ(save(1), Errors{4202});
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 2);
  EXPECT_EQ(get(1, 1), "new       ");
  EXPECT_EQ(single("SELECT NAME FROM " + table), "old");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + table), "new");
}

TEST_F(RecordSaves, TheNegatedRecordNumberIsWrittenWithTheInsertOrTheRowIsNotKept) {
  const std::string table =
      createTable("inverse", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL, RECNUM_INVD INT NULL");
  ASSERT_NO_FATAL_FAILURE(open("inverse", 1));
  DBDK_FileClear(1);
  put(1, 1, "kept");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT RECNUM, RECNUM_INVD FROM " + table), (Rows{{std::string("1"), std::string("-1")}}));

  // The follow-up meets a duplicate: the new row goes, and the error names the table.
  test::runOrFail(*side_, "ALTER TABLE " + table + " ADD UNIQUE KEY by_inverse (RECNUM_INVD)");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (10, 'holds -11', -11)");
  DBDK_FileClear(1);
  put(1, 1, "second");
  std::string duplicate;
  EXPECT_EQ(save(1, &duplicate), Errors{28});
  EXPECT_NE(duplicate.find(" (" + table + ")"), std::string::npos) << duplicate;
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table), "2");
  test::runOrFail(*side_, "DELETE FROM " + table + " WHERE RECNUM = 10");

  // The follow-up fails: the new row goes with it.
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_t BEFORE UPDATE ON " + table +
                              " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no follow-up'");
  DBDK_FileClear(1);
  put(1, 1, "dropped");
  std::string text;
  EXPECT_EQ(save(1, &text), Errors{25000});
  EXPECT_EQ(text, "no follow-up");
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 0);
  EXPECT_EQ(rows("SELECT NAME FROM " + table), (Rows{{std::string("kept")}}));
}

// A session killed between a find and a save: the update is sent again on a
// new session. An insert whose session dies while it runs is never sent
// again: the driver cannot know whether the server stored it.
TEST_F(RecordSaves, ALostSessionRepeatsAnUpdateButNeverAnInsert) {
  const std::string table = createTable("killed", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'old')");
  ASSERT_NO_FATAL_FAILURE(open("killed", 1));
  sqlengine::ServerConnection* session = connectionOf(*lookupTableFile(1, false));
  put(1, 0, "1");
  ASSERT_EQ(find(1, 0), Errors{});
  test::runOrFail(*side_, "KILL " + std::to_string(session->threadId()));
  put(1, 1, "new");
  EXPECT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + table), "new");

  // The insert's session is killed while a trigger holds it.
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_t AFTER INSERT ON " + table +
                              " FOR EACH ROW SET @pause = SLEEP(3)");
  std::uint64_t running = session->threadId();
  std::thread killer([&] {
    auto killerSession = test::connectTo(server_);
    for (int i = 0; i < 100; ++i) {
      Rows busy = test::rowsOf(*killerSession, "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " +
                                                   std::to_string(running) + " AND COMMAND <> 'Sleep'");
      if (!busy.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    test::runOrFail(*killerSession, "KILL " + std::to_string(running));
  });
  DBDK_FileClear(1);
  put(1, 1, "once");
  EXPECT_EQ(save(1), Errors{4245});
  killer.join();
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE NAME = 'once'"), "0");
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 0);
  // The session is back for the next save, which the application retries.
  test::runOrFail(*side_, "DROP TRIGGER " + table + "_t");
  EXPECT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE NAME = 'once'"), "1");
}

TEST_F(RecordSaves, MergeAndStaticTablesRefuseWritesWithoutSendingThem) {
  const std::string base = createTable("merged_base", "RECNUM INT AUTO_INCREMENT PRIMARY KEY, N INT NOT NULL");
  test::runOrFail(*side_, "ALTER TABLE " + base + " ENGINE=MyISAM");
  const std::string merged = createTable("merged", "RECNUM INT NOT NULL, N INT NOT NULL");
  test::runOrFail(*side_, "ALTER TABLE " + merged + " ENGINE=MERGE UNION=(" + base + ") INSERT_METHOD=LAST");
  ASSERT_NO_FATAL_FAILURE(open("merged", 1));
  DBDK_FileClear(1);
  put(1, 1, "5");
  std::string text;
  EXPECT_EQ(save(1, &text), Errors{25000});
  EXPECT_EQ(text, "MERGE table type does not support INSERT");
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + base), "0");

  ASSERT_NO_FATAL_FAILURE(open("merged_base", 2));
  DBDK_AttributeSetNumeric(2, 0, 0, 156, 1, 0);  // DF_FILE_STATIC
  ASSERT_TRUE(host().takeErrors().empty());
  DBDK_FileClear(2);
  put(2, 1, "6");
  EXPECT_EQ(save(2, &text), Errors{25000});
  EXPECT_EQ(text, "Attempt to Save record in Static Table " + base);
  EXPECT_EQ(numbersOf([] { DBDK_RecordDelete(2); }, &text), Errors{25000});
  EXPECT_EQ(text, "Attempt to Delete record from Static Table " + base);
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + base), "0");
}

// Every cursor of a table fetches into the same row values. A value longer
// than its buffer grows that buffer: a cursor prepared earlier must not go
// on fetching into the memory it had before, and a save after such a find
// stores what the buffer reads.
TEST_F(RecordSaves, LongValuesFetchedByOneCursorDoNotLeakIntoAnother) {
  const std::string table = createTable("long_text", "ID INT PRIMARY KEY, G INT NOT NULL, T LONGTEXT NOT NULL,"
                                                     " KEY by_g (G)",
                                        indexesOn({1, 2}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 1, 'short'), (2, 2, REPEAT('long ', 40000))");
  ASSERT_NO_FATAL_FAILURE(open("long_text", 1));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DBDK_FileClear(1);
    put(1, 2, "1");
    ASSERT_EQ(find(1, 2), Errors{});
    EXPECT_EQ(get(1, 3), "short");
    DBDK_FileClear(1);
    put(1, 1, "2");
    ASSERT_EQ(find(1, 1), Errors{});
    EXPECT_EQ(get(1, 3).size(), 200000u);
  }
  DBDK_FileClear(1);
  put(1, 2, "1");
  ASSERT_EQ(find(1, 2), Errors{});
  put(1, 2, "3");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT G, T FROM " + table + " WHERE ID = 1"), (Rows{{std::string("3"), std::string("short")}}));

  // A value sent as long data arrives whole, in pieces larger than one.
  DBDK_AttributeSetNumeric(1, 3, 0, 702, 1, 0);  // DF_FIELD_SEND_LONG_DATA
  ASSERT_TRUE(host().takeErrors().empty());
  std::string large(2500000, 'x');
  for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('a' + i % 26);
  put(1, 3, large);
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT LENGTH(T) FROM " + table + " WHERE ID = 1"), "2500000");
  EXPECT_EQ(get(1, 3), large);
  DBDK_FileClear(1);
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  EXPECT_EQ(get(1, 3), large);
}

// A unique index keeps any number of rows whose key is NULL: such a key
// names no single row, and a write by it would change them all.
TEST_F(RecordSaves, AKeyThatSeveralRowsShareWritesNothing) {
  const std::string table = createTable("shared_key", "ID INT NOT NULL, CODE VARCHAR(4) NULL, NAME VARCHAR(8) NOT NULL,"
                                                      " UNIQUE KEY by_code (CODE), KEY by_id (ID)",
                                        indexesOn({2, 1}));
  // Twelve rows share the NULL key: a count of two digits.
  test::runOrFail(*side_, "INSERT INTO " + table + " SELECT seq, NULL, 'n' FROM seq_2_to_12");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, NULL, 'a'), (13, 'x', 'c')");
  ASSERT_NO_FATAL_FAILURE(open("shared_key", 1));
  put(1, 1, "1");
  ASSERT_EQ(find(1, 2), Errors{});
  put(1, 3, "changed");
  std::string text;
  EXPECT_EQ(save(1, &text), Errors{25000});
  EXPECT_NE(text.find("(12 rows share it)"), std::string::npos) << text;
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 2);
  EXPECT_EQ(remove(1), Errors{25000});
  EXPECT_EQ(single("SELECT COUNT(*) FROM " + table + " WHERE NAME IN ('a', 'n', 'c')"), "13");
  // Once only one row has the NULL key, it is that row.
  test::runOrFail(*side_, "DELETE FROM " + table + " WHERE NAME = 'n'");
  EXPECT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM " + table), "changed,c");
  DBDK_FileClear(1);
  put(1, 1, "13");
  ASSERT_EQ(find(1, 2), Errors{});
  EXPECT_EQ(remove(1), Errors{});
  EXPECT_EQ(single("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM " + table), "changed");
}

// Columns with rules of their own: an ENUM or SET left empty takes what the
// server allows (its first member, the empty set), a BIT takes binary digits
// only, and a column the server sets on every update reads its new value.
TEST_F(RecordSaves, EnumSetBitAndOnUpdateColumnsReadWhatTheServerStored) {
  const std::string table = createTable(
      "typed", "ID INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(8) NOT NULL, E ENUM('a','b') NOT NULL,"
               " S SET('x','y') NOT NULL, B BIT(8) NULL,"
               " TS DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00' ON UPDATE CURRENT_TIMESTAMP",
      indexesOn({1}));
  ASSERT_NO_FATAL_FAILURE(open("typed", 1));
  ASSERT_NO_FATAL_FAILURE(open("typed", 2));
  auto sameAsAFreshFind = [&] {
    DBDK_FileClear(2);
    put(2, 1, get(1, 1));
    ASSERT_EQ(find(2, 1), Errors{});
    for (int field = 1; field <= 6; ++field) EXPECT_EQ(get(1, field), get(2, field)) << "field " << field;
  };
  DBDK_FileClear(1);
  put(1, 2, "n");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT E, S FROM " + table), (Rows{{std::string("a"), std::string("")}}));
  sameAsAFreshFind();

  put(1, 5, "101");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT B + 0 FROM " + table), "5");
  put(1, 5, "5");
  EXPECT_EQ(save(1), Errors{25000});
  EXPECT_EQ(attribute(1, DF_FILE_STATUS), 2);
  EXPECT_EQ(single("SELECT B + 0 FROM " + table), "5");
  put(1, 5, "110");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_NE(single("SELECT TS FROM " + table), "2000-01-01 00:00:00");
  sameAsAFreshFind();
}

// The key of an inserted row is the one the server stored: an expression
// default's value, or what a trigger made of the value sent. Later saves and
// deletes address that row, never another whose key matches what was sent.
TEST_F(RecordSaves, AnInsertedRowIsAddressedByTheKeyTheServerStored) {
  const std::string generated = createTable(
      "uuid_key", "U VARCHAR(40) NOT NULL DEFAULT (uuid()) PRIMARY KEY, NAME VARCHAR(10) NOT NULL DEFAULT ''",
      indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + generated + " VALUES ('', 'blank key')");
  ASSERT_NO_FATAL_FAILURE(open("uuid_key", 1));
  DBDK_FileClear(1);
  put(1, 2, "n1");
  ASSERT_EQ(save(1), Errors{});
  std::string stored = single("SELECT U FROM " + generated + " WHERE NAME = 'n1'");
  EXPECT_EQ(stored.size(), 36u);
  EXPECT_EQ(get(1, 1).substr(0, 36), stored);
  put(1, 2, "n2");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(rows("SELECT NAME FROM " + generated + " ORDER BY NAME"),
            (Rows{{std::string("blank key")}, {std::string("n2")}}));

  const std::string changed = createTable("trigger_key", "CODE VARCHAR(10) COLLATE utf8mb4_bin NOT NULL PRIMARY KEY,"
                                                         " NAME VARCHAR(10) NOT NULL",
                                          indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + changed + " VALUES ('a', 'other')");
  test::runOrFail(*side_, "CREATE TRIGGER " + changed + "_t BEFORE INSERT ON " + changed +
                              " FOR EACH ROW SET NEW.CODE = UPPER(NEW.CODE)");
  ASSERT_NO_FATAL_FAILURE(open("trigger_key", 2));
  DBDK_FileClear(2);
  put(2, 1, "a");
  put(2, 2, "new");
  ASSERT_EQ(save(2), Errors{});
  EXPECT_EQ(get(2, 1), "A         ");
  put(2, 2, "changed");
  ASSERT_EQ(save(2), Errors{});
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + changed + " ORDER BY CODE"),
            (Rows{{std::string("A"), std::string("changed")}, {std::string("a"), std::string("other")}}));
  ASSERT_EQ(remove(2), Errors{});
  EXPECT_EQ(rows("SELECT CODE, NAME FROM " + changed), (Rows{{std::string("a"), std::string("other")}}));
}

// Triggers that run before a write may store other values than those sent,
// and a floating-point column stores its own rounding: the buffer reads what
// was stored. An update whose key a trigger may have changed leaves a record
// that must be found again before it is written to, never another row.
TEST_F(RecordSaves, AfterTriggersAndRoundingTheBufferReadsWhatWasStored) {
  const std::string table = createTable("triggered", "K INT NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL,"
                                                     " F FLOAT NOT NULL DEFAULT 0",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'one', 0), (5, 'five', 0)");
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_bi BEFORE INSERT ON " + table +
                              " FOR EACH ROW SET NEW.NAME = UPPER(NEW.NAME)");
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_bu BEFORE UPDATE ON " + table +
                              " FOR EACH ROW BEGIN SET NEW.NAME = UPPER(NEW.NAME);"
                              " IF NEW.K <> OLD.K THEN SET NEW.K = NEW.K + 100; END IF; END");
  ASSERT_NO_FATAL_FAILURE(open("triggered", 1));
  DBDK_FileClear(1);
  put(1, 1, "7");
  put(1, 2, "seven");
  put(1, 3, "3.14159265");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 2), "SEVEN     ");
  EXPECT_EQ(lookupTableFile(1, false)->fields[3].value, single("SELECT F FROM " + table + " WHERE K = 7"));
  put(1, 2, "sieben");
  put(1, 3, "2.71828182");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 2), "SIEBEN    ");
  EXPECT_EQ(lookupTableFile(1, false)->fields[3].value, single("SELECT F FROM " + table + " WHERE K = 7"));

  // The trigger stores 105 where the application wrote 5, a key row 5 has.
  DBDK_FileClear(1);
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  put(1, 1, "5");
  ASSERT_EQ(save(1), Errors{});
  put(1, 2, "wrong row?");
  EXPECT_EQ(save(1), Errors{25000});
  EXPECT_EQ(rows("SELECT K, NAME FROM " + table + " ORDER BY K"),
            (Rows{{std::string("5"), std::string("five")}, {std::string("7"), std::string("SIEBEN")},
                  {std::string("105"), std::string("ONE")}}));
  DBDK_FileClear(1);
  put(1, 1, "105");
  ASSERT_EQ(find(1, 1), Errors{});
  put(1, 2, "found");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(single("SELECT NAME FROM " + table + " WHERE K = 105"), "FOUND");
}

// A trigger that moves the row's key while the application changed other
// fields: the row is no longer where the record says, so the record is not
// written again until found, not even when another row takes the old key;
// and a column the trigger sets reads what it stored.
TEST_F(RecordSaves, ATriggerThatMovesTheRowLeavesARecordToFindAgain) {
  const std::string table = createTable("moved", "K INT NOT NULL PRIMARY KEY, NOTE VARCHAR(10) NOT NULL,"
                                                 " STAMP VARCHAR(10) NOT NULL DEFAULT ''",
                                        indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'one', '')");
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_bi BEFORE INSERT ON " + table +
                              " FOR EACH ROW SET NEW.STAMP = 'INS'");
  test::runOrFail(*side_, "CREATE TRIGGER " + table + "_bu BEFORE UPDATE ON " + table +
                              " FOR EACH ROW BEGIN SET NEW.STAMP = 'UPD';"
                              " IF NEW.NOTE = 'move' THEN SET NEW.K = NEW.K + 1000; END IF; END");
  ASSERT_NO_FATAL_FAILURE(open("moved", 1));
  DBDK_FileClear(1);
  put(1, 1, "2");
  put(1, 2, "two");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 3), "INS       ");
  put(1, 2, "second");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 3), "UPD       ");

  DBDK_FileClear(1);
  put(1, 1, "1");
  ASSERT_EQ(find(1, 1), Errors{});
  put(1, 2, "move");
  ASSERT_EQ(save(1), Errors{});
  EXPECT_EQ(get(1, 2), "move      ");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES (1, 'newcomer', '')");
  put(1, 2, "again");
  EXPECT_EQ(save(1), Errors{25000});
  EXPECT_EQ(rows("SELECT K, NOTE FROM " + table + " ORDER BY K"),
            (Rows{{std::string("1"), std::string("newcomer")}, {std::string("2"), std::string("second")},
                  {std::string("1001"), std::string("move")}}));
}

// Values the server keeps in a form of its own read in that form after a
// save: an ENUM member's spelling, a SET's order, a YEAR and a TIME
// completed; a BIT cleared by the application is stored as 0.
TEST_F(RecordSaves, ValuesTheServerNormalisesReadAsStored) {
  const std::string table = createTable(
      "normal", "ID INT PRIMARY KEY, E ENUM('y','n') NOT NULL, S SET('a','b','c') NOT NULL, Y YEAR NULL,"
                " T TIME NULL, B BIT(4) NULL",
      indexesOn({1}));
  ASSERT_NO_FATAL_FAILURE(open("normal", 1));
  ASSERT_NO_FATAL_FAILURE(open("normal", 2));
  auto sameAsAFreshFind = [&] {
    DBDK_FileClear(2);
    put(2, 1, get(1, 1));
    ASSERT_EQ(find(2, 1), Errors{});
    for (int field = 1; field <= 6; ++field) EXPECT_EQ(get(1, field), get(2, field)) << "field " << field;
  };
  DBDK_FileClear(1);
  put(1, 1, "1");
  put(1, 2, "Y");
  put(1, 3, "c,a");
  put(1, 4, "69");
  put(1, 5, "1:2:3");
  put(1, 6, "101");
  ASSERT_EQ(save(1), Errors{});
  sameAsAFreshFind();
  EXPECT_EQ(get(1, 2), "y");
  put(1, 2, "N");
  put(1, 3, "b,a,b");
  put(1, 6, "");
  ASSERT_EQ(save(1), Errors{});
  sameAsAFreshFind();
  EXPECT_EQ(single("SELECT CONCAT(E, '/', S, '/', B + 0) FROM " + table), "n/a,b/0");
}

// Dates and times are fetched as the client library's time values and
// written out as text by the driver: every precision, the zero date, dates
// with zero parts and NULL read exactly as the server's own text.
TEST_F(RecordSaves, FetchedDatesAndTimesReadAsTheServersText) {
  const std::string table = createTable(
      "temporal",
      "ID INT PRIMARY KEY, D DATE NULL, DT DATETIME NULL, DT3 DATETIME(3) NULL, TS6 TIMESTAMP(6) NULL,"
      " DT1 DATETIME(1) NULL",
      indexesOn({1}));
  test::runOrFail(*side_, "SET SESSION sql_mode = ''");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES"
                          " (1, '2024-02-29', '2024-02-29 23:59:59', '2024-02-29 23:59:59.123', '2024-02-29 01:02:03.000456',"
                          " '1999-12-31 00:00:00.9'),"
                          " (2, '0000-00-00', '0000-00-00 00:00:00', '0000-00-00 00:00:00.000', NULL, NULL),"
                          " (3, '2020-00-00', '0001-01-01 00:00:00', '9999-12-31 23:59:59.999', '1970-01-01 00:00:01.000000',"
                          " '2000-01-01 12:00:00.0'),"
                          " (4, NULL, NULL, NULL, NULL, NULL)");
  ASSERT_NO_FATAL_FAILURE(open("temporal", 1));
  // The row list is read as the find fetched it: every column.
  lookupTableFile(1, false)->settings.icfState = 0;
  const SqlTable& sqlTable = *lookupTableFile(1, false)->sqlTable;
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE("row " + std::to_string(id));
    DBDK_FileClear(1);
    put(1, 1, std::to_string(id));
    ASSERT_EQ(find(1, 1), Errors{});
    Rows server = rows("SELECT CAST(D AS CHAR), CAST(DT AS CHAR), CAST(DT3 AS CHAR), CAST(TS6 AS CHAR),"
                       " CAST(DT1 AS CHAR) FROM " + table + " WHERE ID = " + std::to_string(id));
    ASSERT_EQ(server.size(), 1u);
    for (std::size_t column = 1; column <= 5; ++column) {
      const sqlengine::ColumnBinding& fetched = sqlTable.row[column];
      std::optional<std::string> value;
      if (!fetched.isNull) value = std::string(fetched.value());
      EXPECT_EQ(value, server[0][column - 1]) << fetched.columnName;
    }
  }
}

// The row identity of a record keyed by a date or date-time finds that
// record again, also where the host's text of the key would not tell it
// apart: a zero month, a year past 2500, microseconds.
TEST_F(RecordSaves, ADateKeysRowIdentityFindsItsOwnRecord) {
  const std::string table = createTable("datekey", "D DATE NOT NULL, T DATETIME(6) NOT NULL, V VARCHAR(5) NOT NULL,"
                                                   " PRIMARY KEY (D, T)",
                                        "PRIMARY_INDEX 1\n\nINDEX_NUMBER 1\nINDEX_NUMBER_SEGMENTS 2\n"
                                        "INDEX_SEGMENT_FIELD 1\nINDEX_SEGMENT_FIELD 2\n");
  test::runOrFail(*side_, "SET SESSION sql_mode = ''");
  test::runOrFail(*side_, "INSERT INTO " + table + " VALUES"
                          " ('0000-00-00', '2024-03-05 13:14:15.123456', 'a'), ('2024-00-05', '2024-03-05 13:14:15.123456', 'b'),"
                          " ('2500-06-15', '2024-03-05 13:14:15.123456', 'c'), ('2600-06-15', '2024-03-05 13:14:15.123456', 'd'),"
                          " ('2024-03-05', '2024-03-05 13:14:15.123456', 'e'), ('2024-03-05', '2024-03-05 13:14:15.123457', 'f')");
  ASSERT_NO_FATAL_FAILURE(open("datekey", 1));
  ASSERT_NO_FATAL_FAILURE(open("datekey", 2));
  DBDK_FileClear(1);
  ASSERT_EQ(find(1, 1, 3), Errors{});  // GE from the cleared buffer: the first record
  std::vector<std::string> seen;
  do {
    DfString* identity = host().newString();
    driverFuncTable().entries.getRowId(1, identity);
    driverFuncTable().entries.findByRowId(2, identity);
    auto raised = host().takeErrors();
    ASSERT_TRUE(raised.empty()) << get(1, 3) << ": " << raised.front().number << " " << raised.front().text << " ["
                                << std::string(identity->data, static_cast<std::size_t>(identity->length)) << "]";
    EXPECT_EQ(get(2, 3), get(1, 3)) << "the identity of " << get(1, 3) << " found another record";
    seen.push_back(get(1, 3));
  } while (find(1, 1, 4).empty());  // GT
  EXPECT_EQ(seen.size(), 6u);
  // An identity that was not built here (cut, changed, another table's) names no record,
  // where the server would take its text for the zero date.
  for (std::string wrong : {"garbage", "0", "9999-99-99", "2024-13-01", "2024-03-05 25:00:00", "5"}) {
    DfString rowId{wrong.data(), static_cast<std::int32_t>(wrong.size()), 0};
    driverFuncTable().entries.findByRowId(2, &rowId);
    auto raised = host().takeErrors();
    ASSERT_EQ(raised.size(), 1u) << wrong;
    EXPECT_EQ(raised[0].number, 25) << wrong;
    EXPECT_EQ(attribute(2, DF_FILE_STATUS), 0) << wrong;
  }
  DfString* last = host().newString();
  driverFuncTable().entries.getRowId(1, last);  // handle 1 stayed on the last record
  driverFuncTable().entries.findByRowId(2, last);
  ASSERT_TRUE(host().takeErrors().empty());
  put(2, 3, "Z");
  ASSERT_EQ(save(2), Errors{});
  // Handle 2 holds the last record, of the year 2600: that one changed, not the one of 2500.
  EXPECT_EQ(single("SELECT GROUP_CONCAT(V ORDER BY D, T) FROM " + table), "a,b,e,f,c,Z");

  // A key holding NULL has no text to find it by: its identity finds nothing, never the zero date.
  const std::string nullable = createTable("nulldate", "D DATE NULL, V VARCHAR(5) NOT NULL, UNIQUE KEY (D)",
                                           indexesOn({1}));
  test::runOrFail(*side_, "INSERT INTO " + nullable + " VALUES (NULL, 'null'), ('0000-00-00', 'zero')");
  ASSERT_NO_FATAL_FAILURE(open("nulldate", 3));
  ASSERT_NO_FATAL_FAILURE(open("nulldate", 4));
  DBDK_FileClear(3);
  ASSERT_EQ(find(3, 1, 3), Errors{});
  ASSERT_EQ(get(3, 2), "null ");
  DfString* identity = host().newString();
  driverFuncTable().entries.getRowId(3, identity);
  driverFuncTable().entries.findByRowId(4, identity);
  auto raised = host().takeErrors();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].number, 25);
}

}  // namespace
}  // namespace qlx
