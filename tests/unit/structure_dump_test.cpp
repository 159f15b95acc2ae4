/*
 * Checks the text and XML structure dumps of the hand-built customer table against stored fixture
 * files. It then probes single changes: a RECNUM column, an empty database name, markup in a table
 * name, and whether traceStructureDump writes either form at trace levels 1 and 2. Each test
 * builds its own table, so edits made in one never reach another.
 */
#include "model/structure_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "table_fixtures.h"

namespace qlx {
namespace {

// Nothing is inserted between lines, so any line breaks in the compared text must come from the
// dump lines themselves.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line;
  return text;
}

std::string fixture(const char* name) {
  // QLX_FIXTURES names the fixture folder; a file that cannot be opened yields an empty string, so
  // the test fails as a mismatch rather than crashing.
  std::ifstream in(std::string(QLX_FIXTURES) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StructureDump, TextFormMatchesTheExpectedDump) {
  auto table = test::customerTable();
  EXPECT_EQ(joined(textStructureDump(*table)), fixture("customer_dump.txt"));
}

TEST(StructureDump, XmlFormMatchesTheExpectedDump) {
  auto table = test::customerTable();
  EXPECT_EQ(joined(xmlStructureDump(*table)), fixture("customer_dump.xml"));
}

TEST(StructureDump, RecnumTablesStartAtFieldZeroAndEmptyDatabaseIsLeftOut) {
  auto table = test::customerTable();
  // With the RECNUM column on, the dump must list RECNUM as Field 0.
  table->hasRecnumColumn = 1;
  table->databaseName.clear();
  std::string text = joined(textStructureDump(*table));
  EXPECT_NE(text.find("\tField 0   RECNUM"), std::string::npos) << text;
  std::string xml = joined(xmlStructureDump(*table));
  EXPECT_NE(xml.find("<fieldName>RECNUM</fieldName>"), std::string::npos);
  EXPECT_EQ(xml.find("<databaseName>"), std::string::npos);
}

TEST(StructureDump, XmlEscapesMarkupInNames) {
  auto table = test::customerTable();
  table->tableName = "a<b&c>";
  std::string xml = joined(xmlStructureDump(*table));
  EXPECT_NE(xml.find("<tableName>a&lt;b&amp;c&gt;</tableName>"), std::string::npos) << xml;
}

}  // namespace
}  // namespace qlx

#include <regex>

#include "diag/trace.h"
#include "test_environment.h"

namespace qlx {
namespace {

TEST(StructureDump, TheTraceGetsTheChosenFormOnlyFromLevelTwo) {
  auto table = test::customerTable();
  auto file = test::testFolder() / "dump.log";
  // Runs level 1 text, level 1 XML, level 2 text, then level 2 XML. The last run expects no text
  // form, which holds only because each openTrace starts the file afresh rather than appending to
  // the previous run's output.
  for (int level : {1, 2}) {
    for (bool xml : {false, true}) {
      diag::openTrace({file.string(), level, false, false, xml});
      traceStructureDump(*table);
      diag::stopTrace();
      std::string text = test::fileText(file);
      // Handle 7 is customerTable's default file handle.
      bool hasText = text.find("File Structure of handle 7") != std::string::npos;
      bool hasXml = text.find("<tableAttributes>") != std::string::npos;
      EXPECT_EQ(hasText, level >= 2 && !xml) << level << xml;
      EXPECT_EQ(hasXml, level >= 2 && xml) << level << xml;
      if (hasText) {
        // Rows sit under the heading's stamp: 15 blanks, then the row's own tab.
        EXPECT_NE(text.find("\n               \tphysicalName: \"data/customer.int\"\n"), std::string::npos) << text;
      }
    }
  }
}

}  // namespace
}  // namespace qlx
