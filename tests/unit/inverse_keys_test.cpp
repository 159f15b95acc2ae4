// Inverse-key values: their byte (or numeric) order is the reverse of the
// field's order, the upper-case slots fold case, and nothing is cut. The
// server computes the same values; the integration tests compare both.
#include "sqlengine/inverse_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qlx::sqlengine {
namespace {

std::string inverse(int type, int length, int slot, std::string_view value) {
  // The output starts non-empty, so the exact expected strings below only match if inverseValue
  // replaces the contents of out rather than appending to them.
  std::string out = "left over";
  EXPECT_TRUE(inverseValue(type, length, slot, value, out));
  return out;
}

// The order of the values as a descending index over the inverse column keeps them.
std::vector<std::string> byInverse(std::vector<std::string> values, int slot, int length) {
  // A stable sort keeps values whose inverse keys are equal in their input order. Ascending
  // inverse keys give the fields' descending order.
  std::stable_sort(values.begin(), values.end(), [&](const std::string& a, const std::string& b) {
    return inverse(kFieldAscii, length, slot, a) < inverse(kFieldAscii, length, slot, b);
  });
  return values;
}

TEST(InverseKeyText, DescendingOrderPutsLongerNamesWithTheSamePrefixFirst) {
  // The padded comparison: '' < A < AB < SMITH < SMITHS < SMITHSON.
  std::vector<std::string> names = {"A", "", "SMITHS", "AB", "SMITHSON", "SMITH"};
  // With length 20, each name is padded, so a prefix sorts below its extensions. Inverting the
  // bytes flips this, which puts SMITHSON first.
  EXPECT_EQ(byInverse(names, kSlotDescending, 20),
            (std::vector<std::string>{"SMITHSON", "SMITHS", "SMITH", "AB", "A", ""}));
}

TEST(InverseKeyText, EveryByteKeepsItsPlaceAlsoByteZeroAndControlCharacters) {
  // Padded comparison, ascending: "\0Z" < "A\0B" < "A\tB" < "A" < "A B" < "AB".
  std::string nulZ("\0Z", 2), aNulB("A\0B", 3);
  std::vector<std::string> values = {"AB", "A", aNulB, "A B", nulZ, "A\tB"};
  // Byte 0 and the tab sort below the padding space, and inversion keeps every byte. So "A\0B" and
  // "\0Z" stay distinct and fall last.
  EXPECT_EQ(byInverse(values, kSlotDescending, 5), (std::vector<std::string>{"AB", "A B", "A", "A\tB", aNulB, nulZ}));
  // Ascending through the upper-case column: "A\t" comes before "A" as the collation has it.
  EXPECT_EQ(byInverse({"a", "A\t", "ab"}, kSlotUpperCase, 4), (std::vector<std::string>{"A\t", "a", "ab"}));
}

TEST(InverseKeyText, BlankValuesAreOneByteAndTrailingSpacesDoNotCount) {
  for (std::string_view blank : {std::string_view(""), std::string_view(" "), std::string_view("   "),
                                 std::string_view("\0", 1)}) {
    // A blank or NUL-only value collapses to one byte. Descending slots give FF, the complement of
    // an empty key; the upper-case slot gives one space.
    EXPECT_EQ(inverse(kFieldAscii, 20, kSlotDescending, blank), "\xFF");
    EXPECT_EQ(inverse(kFieldAscii, 20, kSlotUpperCaseDescending, blank), "\xFF");
    EXPECT_EQ(inverse(kFieldAscii, 20, kSlotUpperCase, blank), " ");
  }
  // Trailing spaces are dropped before padding, so "AB  " and "AB" give the same key.
  EXPECT_EQ(inverse(kFieldAscii, 4, kSlotDescending, "AB  "), inverse(kFieldAscii, 4, kSlotDescending, "AB"));
  // "A" padded to four characters, every byte inverted: a space becomes DF.
  EXPECT_EQ(inverse(kFieldAscii, 4, kSlotDescending, "A"), "\xBE\xDF\xDF\xDF");
  // The upper-case slot pads to the field length without inverting: 'a' becomes "A   ".
  EXPECT_EQ(inverse(kFieldAscii, 4, kSlotUpperCase, "a"), "A   ");
}

TEST(InverseKeyText, UpperCaseFoldsLatinLettersAndKeepsEverythingElse) {
  EXPECT_EQ(inverse(kFieldAscii, 6, kSlotUpperCase, "smiths"), "SMITHS");
  // The length counts characters, not bytes: "Zo" plus the two-byte ë is three characters. The
  // result is still four bytes.
  EXPECT_EQ(inverse(kFieldAscii, 3, kSlotUpperCase, "Zo\xC3\xAB"), "ZO\xC3\x8B");      // ë -> Ë
  EXPECT_EQ(inverse(kFieldAscii, 1, kSlotUpperCase, "\xC3\x9F"), "\xC3\x9F");          // ß has no capital
  EXPECT_EQ(inverse(kFieldAscii, 1, kSlotUpperCase, "\xC3\xB7"), "\xC3\xB7");          // ÷ is no letter
  EXPECT_EQ(inverse(kFieldAscii, 1, kSlotUpperCase, "\xD0\xB0"), "\xD0\xB0");          // Cyrillic a stays
  EXPECT_EQ(inverse(kFieldAscii, 10, kSlotUpperCaseDescending, "smiths"),
            inverse(kFieldAscii, 10, kSlotDescending, "SMITHS"));
}

TEST(InverseKeyText, AValueOfTheFullLengthIsNeverCut) {
  std::string twenty(20, 'x');
  // A value already at full length gets no padding. Each 'x' (78) becomes its complement 87.
  EXPECT_EQ(inverse(kFieldAscii, 20, kSlotDescending, twenty), std::string(20, '\x87'));
  // Twenty characters of two bytes each: forty bytes, no padding.
  std::string accents;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(inverse(kFieldAscii, 20, kSlotDescending, accents).size(), 40u);
  // One two-byte character plus nineteen one-byte padding spaces gives 21 bytes. Padding fills
  // characters up to the length, not bytes.
  EXPECT_EQ(inverse(kFieldAscii, 20, kSlotDescending, "\xC3\xA9").size(), 2u + 19u);
}

TEST(InverseKeyNumber, TheValueIsNegatedAsText) {
  const struct {
    const char* value;
    const char* inverse;
  } cases[] = {{"0", "0"},       {"", "0"},          {"-0.00", "0"},           {"12.5", "-12.5"},
               {"-3", "3"},      {"+5", "-5"},       {" 7 ", "-7"},            {"999999.99", "-999999.99"},
               {"-999999.99", "999999.99"}};
  // Signs and surrounding spaces are dropped, and an empty value or a negative zero gives "0".
  // Streaming c.value names the failing case.
  for (const auto& c : cases) EXPECT_EQ(inverse(kFieldNumeric, 8, kSlotDescending, c.value), c.inverse) << c.value;
}

TEST(InverseKeyDate, DayNumbersRunBackwardsAcrossCenturiesAndLeapDays) {
  // TO_DAYS('2000-01-01') is 730485; the century correction adds 15.
  EXPECT_EQ(inverse(kFieldDate, 10, kSlotDescending, "2000-01-01"), "-730500");
  const char* dates[] = {"1899-12-31", "1900-02-28", "1900-03-01", "1999-12-31", "2000-01-01",
                         "2000-02-29", "2000-03-01", "2100-02-28", "2100-03-01"};
  // Starting at 1 only requires the first key to be below 1. Each later date must then give a
  // strictly smaller key, across 1900 (not a leap year), 2000 (a leap year) and 2100.
  long previous = 1;
  for (const char* date : dates) {
    long value = std::atol(inverse(kFieldDate, 10, kSlotDescending, date).c_str());
    EXPECT_LT(value, previous) << date;
    EXPECT_LT(value, 0) << date;
    previous = value;
  }
  // Empty and all-zero dates give "0". That sits above every real, negative key.
  for (const char* empty : {"", "0000-00-00", "    "}) EXPECT_EQ(inverse(kFieldDate, 10, kSlotDescending, empty), "0");
}

TEST(InverseKeyDate, DatesWithZeroOrTooLargePartsStayBetweenTheirNeighbours) {
  // Negating the key gives back the positive day number, so larger means later.
  auto day = [](const char* date) { return -std::atol(inverse(kFieldDate, 10, kSlotDescending, date).c_str()); };
  EXPECT_GT(day("2000-00-00"), day("1999-12-31"));
  // A zero month or day is raised to 1.
  EXPECT_EQ(day("2000-00-00"), day("2000-01-01"));
  EXPECT_EQ(day("2000-00-15"), day("2000-01-01"));
  EXPECT_EQ(day("2000-03-00"), day("2000-03-01"));
  // A day past the end of its month is lowered to the month's last day. In 1900, which is not a
  // leap year, 29 February becomes the 28th.
  EXPECT_EQ(day("2000-02-31"), day("2000-02-29"));
  EXPECT_EQ(day("1900-02-29"), day("1900-02-28"));
  EXPECT_LT(day("2000-02-31"), day("2000-03-01"));
}

TEST(InverseKeyDate, DateTimesKeepTheSecondsOfTheDayInFiveDigits) {
  // The seconds of the day follow the day number as five digits: 10:00:00 gives 36000.
  EXPECT_EQ(inverse(kFieldDateTime, 23, kSlotDescending, "2000-01-01 00:00:05"), "-730500.00005");
  EXPECT_EQ(inverse(kFieldDateTime, 23, kSlotDescending, "2000-01-01 10:00:00"), "-730500.36000");
  // 23:59:59.250 gives 86399, so the fraction of a second is dropped.
  EXPECT_EQ(inverse(kFieldDateTime, 23, kSlotDescending, "2000-01-01 23:59:59.250"), "-730500.86399");
  const char* times[] = {"1999-12-31 23:59:59", "2000-01-01 00:00:05", "2000-01-01 00:10:00",
                         "2000-01-01 10:00:00", "2000-01-01 23:59:59"};
  double previous = 1;
  for (const char* time : times) {
    double value = std::atof(inverse(kFieldDateTime, 23, kSlotDescending, time).c_str());
    EXPECT_LT(value, previous) << time;
    previous = value;
  }
}

TEST(InverseKeyDate, ADateTimeWithAMovedDateTakesTheFirstOrLastSecondOfItsDay) {
  // at reads the key as a number, where a larger value means an earlier stamp.
  auto at = [](const char* stamp) { return std::atof(inverse(kFieldDateTime, 23, kSlotDescending, stamp).c_str()); };
  // Descending: a later date-time has the smaller inverse.
  EXPECT_GE(at("2000-01-00 23:00:00"), at("2000-01-01 10:00:00"));
  EXPECT_GE(at("2000-00-00 23:00:00"), at("2000-01-01 00:00:01"));
  // 2000-02-31 is lowered to 02-29 and counts at least as late as 23:00 there. It takes the last
  // second, yet stays before 1 March.
  EXPECT_LE(at("2000-02-31 10:00:00"), at("2000-02-29 23:00:00"));
  EXPECT_GT(at("2000-02-31 10:00:00"), at("2000-03-01 00:00:00"));
}

TEST(InverseKeyValue, ATypeWithoutAMappingIsRefused) {
  std::string out;
  // A type with no mapping makes inverseValue return false.
  EXPECT_FALSE(inverseValue(kFieldText, 10, kSlotDescending, "abc", out));
  EXPECT_FALSE(hasInverseMapping(kFieldBinary));
}

// Makes `table` one of three fields with one index of the given segments.
void giveIndex(TableFile& table, std::vector<SegmentDef> segments) {
  // Field 0 is RECNUM, and fields 1 to 3 are the fields the segments refer to.
  table.fields.resize(4);
  const char* names[] = {"RECNUM", "Name", "Amount", "Day"};
  const int types[] = {kFieldNumeric, kFieldAscii, kFieldNumeric, kFieldDate};
  for (int i = 0; i < 4; ++i) {
    table.fields[static_cast<std::size_t>(i)].fieldNum = i;
    table.fields[static_cast<std::size_t>(i)].fieldName = names[i];
    table.fields[static_cast<std::size_t>(i)].dataType = types[i];
    table.fields[static_cast<std::size_t>(i)].fieldLength = 10;
  }
  // Index 0 stays without segments, so only index 1 is looked at.
  table.indexes.resize(2);
  table.indexes[1].segments = std::move(segments);
}

TEST(ChooseInverseKeys, EachSegmentGetsTheSlotItNeedsOnce) {
  // Name descending twice (one key), Amount ignoring case (nothing unless forced), Day descending.
  TableFile table;
  // Read as the test's comment reads them, each segment holds ignore-case, descending and field
  // number. Name's descending segment appears twice.
  giveIndex(table, {{0, 1, 1, -1}, {1, 0, 2, -1}, {0, 1, 3, -1}, {0, 1, 1, -1}});
  // The second argument is false: the server does not keep descending columns. The third is false:
  // case-only segments are not forced.
  ASSERT_TRUE(chooseInverseKeys(table, false, false));
  // Name's two segments share one key, Day gets the second key, and Amount, being case-only, gets
  // none.
  ASSERT_EQ(table.numInvKFields(), 2);
  EXPECT_EQ(table.inverseKeys[0].invkName, "Name_INVD");
  EXPECT_EQ(table.inverseKeys[1].invkName, "Day_INVD");
  // A field's slot entry is its index into inverseKeys.
  EXPECT_EQ(table.fields[1].inverseKeySlots[kSlotDescending], 0);
  EXPECT_EQ(table.fields[3].inverseKeyField, 1);
  EXPECT_EQ(table.inverseKeys[1].dataType, kFieldDate);
  // -1 marks a field without an inverse key.
  EXPECT_EQ(table.fields[2].inverseKeyField, -1);

  // A server that keeps descending columns needs none.
  TableFile kept;
  giveIndex(kept, {{0, 1, 1, -1}});
  ASSERT_TRUE(chooseInverseKeys(kept, true, false));
  EXPECT_EQ(kept.numInvKFields(), 0);
}

TEST(ChooseInverseKeys, ForcedKeysServeCaseAndTakeTheTableLetterCase) {
  TableFile table;
  giveIndex(table, {{1, 1, 1, -1}, {1, 0, 2, -1}});
  // With letterCasing 0, the key names come out upper-case.
  table.settings.letterCasing = 0;
  // Forcing adds keys even when the server keeps descending columns.
  ASSERT_TRUE(chooseInverseKeys(table, true, true));
  ASSERT_EQ(table.numInvKFields(), 2);
  EXPECT_EQ(table.inverseKeys[0].invkName, "NAME_INVB");
  EXPECT_EQ(slotOf(table.inverseKeys[0]), kSlotUpperCaseDescending);
  EXPECT_EQ(table.inverseKeys[1].invkName, "AMOUNT_INVC");
  EXPECT_EQ(slotOf(table.inverseKeys[1]), kSlotUpperCase);
  EXPECT_EQ(inverseColumnName(table, "Name", kSlotDescending, true), "NAME_INVERSE_KEY");
}

TEST(ComputeInverseValues, FillsEveryExistingSlotOfTheField) {
  TableFile table;
  // Name has three different segments, which need the upper-case, descending and
  // upper-case-descending slots.
  giveIndex(table, {{1, 1, 1, -1}, {1, 0, 1, -1}, {0, 1, 1, -1}});
  ASSERT_TRUE(chooseInverseKeys(table, false, true));
  ASSERT_EQ(table.numInvKFields(), 3);
  ASSERT_TRUE(computeInverseValues(table, 1, "ab"));
  const FieldDef& name = table.fields[1];
  // The upper-case slot is padded and not inverted, so "ab" becomes "AB ".
  EXPECT_EQ(table.inverseKeys[static_cast<std::size_t>(name.inverseKeySlots[kSlotUpperCase])].value.substr(0, 3), "AB ");
  // 'a' (61) and 'b' (62) invert to 9E and 9D.
  EXPECT_EQ(table.inverseKeys[static_cast<std::size_t>(name.inverseKeySlots[kSlotDescending])].value.substr(0, 2),
            "\x9E\x9D");
  // The value is first upper-cased to 41 and 42, then inverted to BE and BD.
  EXPECT_EQ(table.inverseKeys[static_cast<std::size_t>(name.inverseKeySlots[kSlotUpperCaseDescending])].value.substr(0, 2),
            "\xBE\xBD");
  table.fields[1].dataType = kFieldText;
  // Once the field's type has no mapping, computeInverseValues returns false.
  EXPECT_FALSE(computeInverseValues(table, 1, "ab"));
}

}  // namespace
}  // namespace qlx::sqlengine
