/*
 * Computes inverse-key values in the driver and keeps matching stored functions on the server, so
 * both sides produce the same bytes for a field value. chooseInverseKeys adds InverseKeyDef
 * entries to a table and records their positions in each field's inverseKeySlots.
 * computeInverseValues later fills those keys' value buffers through inverseValue when a field is
 * written. fillInverseColumns instead sends one UPDATE that calls the server functions, after
 * ensureServerFunctions has found or created them under a fixed SQL mode. The SQL bodies in
 * inverseFunctionDefinition repeat textInverse, numberInverse and dateInverse step for step, so a
 * change to one side needs the same change on the other, and a new kFunctionMark.
 */
#include "sqlengine/inverse_keys.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include <cstdio>
#include <new>
#include <set>

#include "config/global_settings.h"
#include "diag/trace.h"
#include "sqlengine/cursor.h"
#include "sqlengine/dbms_exception.h"
#include "sqlengine/sql_table.h"
#include "sqlengine/sql_text.h"
#include "sqlengine/text_statements.h"

namespace qlx::sqlengine {
namespace {

// Marks the functions this driver created, in this version of the
// definition; a function of the same name that is not ours is replaced.
constexpr std::string_view kFunctionMark = "qlx_md inverse key 3";
// The SQL mode the functions are made in, whatever the session's: their
// bodies parse and compute alike under it (EMPTY_STRING_IS_NULL, ORACLE or
// ANSI_QUOTES in a session would change them).
constexpr std::string_view kFunctionSqlMode = "";

// Creating a function that already exists fails with this native code; ensureServerFunctions reads
// it as another session having just made the function.
constexpr int kNativeRoutineExists = 1304;  // ER_SP_ALREADY_EXISTS

// The names looked up and created, in this order; existingFunctions repeats them literally in its
// IN list, so a rename must change both places.
constexpr const char* kFunctionNames[] = {"FINVERSE_KEY_ASCII", "FINVERSE_KEY_DATE", "FINVERSE_KEY_NUM"};

// True for an empty value or one of only spaces and NUL bytes; dates test it first so a blank
// buffer maps to "0" without being parsed.
bool isBlankText(std::string_view value) {
  return value.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

// Worked example: "ab" with fieldLength 4 in the upper-case slot gives "AB" plus two spaces. In
// the descending slot, 'a' (97) becomes 158 and 'b' becomes 157, followed by two 0xDF bytes (255 -
// 32, an inverted space). Padding counts characters, not bytes, so multi-byte UTF-8 letters pad
// the same as ASCII.
void textInverse(std::string_view value, int fieldLength, int slot, std::string& out) {
  std::size_t end = value.size();
  while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\0')) --end;
  // Slots 0 and 2 fold case; slots 1 and 2 invert bytes.
  const bool upper = slot != kSlotDescending;
  const bool invert = slot != kSlotUpperCase;
  if (end == 0) {
    // A blank value gets no padding, unlike every non-blank one.
    out.assign(1, invert ? '\xFF' : ' ');
    return;
  }
  int characters = 0;
  unsigned char previous = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const auto original = static_cast<unsigned char>(value[i]);
    unsigned c = original;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) start a character.
    if ((c & 0xC0) != 0x80) ++characters;
    // a-z, and U+00E0-U+00FE but U+00F7 (UTF-8 C3 A0 to C3 BE).
    if (upper && ((c >= 'a' && c <= 'z') || (previous == 0xC3 && c >= 0xA0 && c <= 0xBE && c != 0xB7))) c -= 0x20;
    // Inversion comes after case folding, so the upper-case descending slot inverts the capitals.
    if (invert) c = 255 - c;
    out.push_back(static_cast<char>(c));
    previous = original;
  }
  // Spaces to the field's length, so that values compare as padded text:
  // "A" is "A " and comes between "A\t" and "AB".
  if (characters < fieldLength) out.append(static_cast<std::size_t>(fieldLength - characters), invert ? '\xDF' : ' ');
}

// Examples: "  12.5" gives "-12.5", "-3" gives "3", "+7" gives "-7", and "0.00" or "-0" gives "0"
// because no digit 1-9 is present. Leading spaces and trailing spaces or NULs are dropped first.
void numberInverse(std::string_view value, std::string& out) {
  std::size_t start = value.find_first_not_of(' ');
  std::size_t end = value.find_last_not_of(std::string_view(" \0", 2));
  if (start == std::string_view::npos || end == std::string_view::npos) {
    out.assign("0");
    return;
  }
  value = value.substr(start, end - start + 1);
  if (value.find_first_of("123456789") == std::string_view::npos) {
    out.assign("0");
    return;
  }
  if (value.front() == '-') {
    out.assign(value.substr(1));
  } else {
    out.assign("-");
    out.append(value.front() == '+' ? value.substr(1) : value);
  }
}

// The digits of value[at, at + count) as a number; nothing when one is not a digit.
std::optional<long> digitsAt(std::string_view value, std::size_t at, std::size_t count) {
  // A value too short for the field yields nothing, so the read never goes past its end.
  if (at + count > value.size()) return std::nullopt;
  long number = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return std::nullopt;
    number = number * 10 + (value[i] - '0');
  }
  return number;
}

long daysInMonth(long year, long month) {
  // Gregorian rule: 2000 gives 29, 1900 gives 28.
  if (month == 2) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// The server's TO_DAYS (the day number of the proleptic calendar it uses),
// plus the century correction of the date function. Divisions truncate, as
// the function's DIV does.
long correctedDayNumber(long year, long month, long day) {
  // Worked example for 2000-03-01: these lines give 365 * 2000 + 62 + 1 - 3 + 500 - 15 = 730545,
  // the server's TO_DAYS. The correction then lowers the century to 1999 and adds 19 - 4 = 15,
  // giving 730560.
  long days = 365 * year + 31 * (month - 1) + day;
  long y = year;
  if (month <= 2) {
    --y;
  } else {
    days -= (month * 4 + 23) / 10;
  }
  days += y / 4 - ((y / 100 + 1) * 3) / 4;
  long century = year;
  // A year divisible by 400 is counted as the one before it.
  if (century % 100 == 0 && century % 400 == 0) --century;
  days += century / 100 - century / 400;
  // After the lowering above, this applies only to years divisible by 100 but not 400, such as
  // 1900, in January and February.
  if (century % 100 == 0 && month <= 2) --days;
  return days;
}

// Reads "YYYY-MM-DD" by position (0, 5, 8) and an optional " HH:MM:SS" at 11, 14, 17; the
// separators themselves are not checked here. Example: "2000-03-01 00:00:05" gives
// "-730560.00005".
void dateInverse(std::string_view value, std::string& out) {
  auto year = digitsAt(value, 0, 4);
  auto month = digitsAt(value, 5, 2);
  auto day = digitsAt(value, 8, 2);
  // A date that does not parse, or is all zero, maps to "0", like a blank one.
  if (!year || !month || !day || (*year == 0 && *month == 0 && *day == 0)) {
    out.assign("0");
    return;
  }
  // A server that takes dates with a zero or too large part ("2000-00-00",
  // "2000-02-31") keeps them in order between the real dates: each counts
  // as the nearest real date of its month (ties are possible).
  // A time goes with it: the first second of the day for a part moved up,
  // the last for a day moved down.
  std::optional<long> clampedSeconds;
  // Month 0 becomes January 1 at second 0. A month above 12 becomes December and keeps its time.
  // Day 0 becomes day 1 at second 0. Example: "2000-02-31" becomes 2000-02-29 at second 86399.
  if (*month == 0) {
    *month = *day = 1;
    clampedSeconds = 0;
  }
  if (*month > 12) *month = 12;
  if (*day == 0) {
    *day = 1;
    clampedSeconds = 0;
  }
  if (*day > daysInMonth(*year, *month)) {
    *day = daysInMonth(*year, *month);
    clampedSeconds = 86399;
  }
  long days = correctedDayNumber(*year, *month, *day);
  char text[48];
  auto hours = digitsAt(value, 11, 2);
  auto minutes = digitsAt(value, 14, 2);
  auto seconds = digitsAt(value, 17, 2);
  if (value.size() >= 19 && value[10] == ' ' && hours && minutes && seconds) {
    // A clamped date replaces the value's own time; the clamped second is ignored for a plain
    // date.
    long time = clampedSeconds.value_or(*hours * 3600 + *minutes * 60 + *seconds);
    // Negation puts later dates first. Within a day a later time makes the number more negative,
    // which keeps the descending order; the longest time, 86399, fits the five digits.
    std::snprintf(text, sizeof text, "%ld.%05ld", -days, time);
  } else {
    std::snprintf(text, sizeof text, "%ld", -days);
  }
  out.assign(text);
}

// The table's own casing wins when it is 0 or 1, else the driver's setting. 0 gives upper case and
// 1 lower case; any other value leaves the name as formed.
std::string applyLetterCase(const TableFile& table, std::string name) {
  int own = table.settings.letterCasing;
  int casing = own == 0 || own == 1 ? own
                                                                  : config::driverSettings().tableCasing;
  if (casing != 0 && casing != 1) return name;
  for (char& c : name) {
    c = static_cast<char>(casing == 0 ? std::toupper(static_cast<unsigned char>(c))
                                      : std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Fields a segment covers: an overlap's own fields, else the segment's field.
std::vector<int> fieldsOfSegment(const TableFile& table, const SegmentDef& segment) {
  // A segment on an unknown field covers nothing, so it gets no inverse key.
  if (!table.hasField(segment.segmentField)) return {};
  const FieldDef& field = table.fields[static_cast<std::size_t>(segment.segmentField)];
  // A plain field or a partial overlap stands for itself. A full overlap expands to its fields
  // from startOverlap (at least 1) through endOverlap, capped at the table's field count.
  if (field.dataType != kFieldOverlap || field.partialOverlap) return {segment.segmentField};
  std::vector<int> fields;
  for (int covered = std::max(field.startOverlap, 1); covered <= field.endOverlap && covered <= table.numFields();
       ++covered) {
    fields.push_back(covered);
  }
  return fields;
}

// The functions of these names in `database`, with whether each is ours:
// our mark, exactly, and made under the SQL mode we make them under (a
// function runs under the mode it was made in).
std::optional<std::vector<std::pair<std::string, bool>>> existingFunctions(ServerConnection& connection,
                                                                          const std::string& database) {
  std::string sql;
  try {
    // quoteLiteral can throw; the exception becomes the connection's error and the caller gets
    // nothing.
    sql = "SELECT routine_name, routine_comment, sql_mode FROM information_schema.ROUTINES WHERE routine_type = "
          "'FUNCTION' AND routine_schema = " +
          connection.quoteLiteral(database) +
          " AND routine_name IN ('FINVERSE_KEY_ASCII', 'FINVERSE_KEY_DATE', 'FINVERSE_KEY_NUM')";
  } catch (const CDBMSException& error) {
    connection.setError(error.what(), error.category(), 0);
    return std::nullopt;
  }
  diag::traceLine(diag::kTraceOperation, "Execute : ", sql);
  std::vector<std::pair<std::string, bool>> found;
  bool ok = eachRow(connection, sql, [&](const Cursor& cursor) {
    auto name = cursor.columnValue(0);
    auto comment = cursor.columnValue(1);
    auto mode = cursor.columnValue(2);
    // Rows without a name are skipped. A function is ours only when both its comment and its mode
    // match exactly, so a NULL comment or mode makes it not ours.
    if (name) found.emplace_back(std::string(*name), comment == kFunctionMark && mode == kFunctionSqlMode);
  });
  if (!ok) return std::nullopt;
  return found;
}

// Runs `statements` under the SQL mode the functions are made in, then puts
// the session's mode back (also after a failure, whose error is kept).
bool runUnderFunctionMode(ServerConnection& connection, const std::vector<std::string>& statements) {
  std::optional<std::string> mode;
  // The session mode is read before anything changes, so a failed read leaves the session as it
  // was.
  bool read = eachRow(connection, "SELECT @@SESSION.sql_mode", [&](const Cursor& cursor) {
    mode = std::string(cursor.columnValue(0).value_or(""));
  });
  if (!read || !mode) return false;
  if (!runTextStatement(connection, "SET SESSION sql_mode = '" + std::string(kFunctionSqlMode) + "'")) return false;
  bool ok = true;
  for (const std::string& statement : statements) {
    // Stops at the first failure, so a failed DROP keeps the CREATE from running.
    if (!(ok = runTextStatement(connection, statement))) break;
  }
  // Kept before the restoring SET, which would overwrite lastError. If only the restore fails, the
  // result is false with the restore's error.
  ConnectionError failure = connection.lastError();
  bool restored = runTextStatement(connection, "SET SESSION sql_mode = " + connection.quoteLiteral(*mode));
  if (!ok) connection.setError(failure.text, failure.category, failure.nativeCode);
  return ok && restored;
}

}  // namespace

// Descending and case-ignoring with forced gives slot 2; descending otherwise gives 1; ascending
// and case-ignoring with forced gives 0; anything else needs no key.
std::optional<int> inverseSlotFor(const SegmentDef& segment, bool forced) {
  if (segment.segmentDirection != 0) {
    return segment.segmentCase != 0 && forced ? kSlotUpperCaseDescending : kSlotDescending;
  }
  if (segment.segmentCase != 0 && forced) return kSlotUpperCase;
  return std::nullopt;
}

std::string inverseColumnName(const TableFile& table, const std::string& fieldName, int slot, bool oldStyle) {
  // Indexed by slot, so slot must be 0 to 2 unless oldStyle, which ignores it.
  static const char* const kSuffixes[] = {"_INVC", "_INVD", "_INVB"};
  std::string name = fieldName + (oldStyle ? "_INVERSE_KEY" : kSuffixes[slot]);
  return applyLetterCase(table, std::move(name));
}

// Reverses the flags chooseInverseKeys sets: inverseKey with caseSegment is slot 2, inverseKey
// alone is slot 1, neither is slot 0.
int slotOf(const InverseKeyDef& key) {
  if (key.inverseKey != 0) return key.caseSegment != 0 ? kSlotUpperCaseDescending : kSlotDescending;
  return kSlotUpperCase;
}

void takeFieldShape(InverseKeyDef& key, const FieldDef& field) {
  key.bufferLength = field.bufferLength;
  key.fieldLength = field.fieldLength;
  key.dataType = field.dataType;
  key.dfPrecision = field.dfPrecision;
  key.dfScale = field.dfScale;
  key.nullable = field.nullable;
}

// Works in two phases. Every new key is built and the table's vector reserved before the table is
// touched, so a bad_alloc leaves it unchanged. The second loop's push_back then needs no
// reallocation.
bool chooseInverseKeys(TableFile& table, bool serverOrdersDescending, bool forced) {
  if (serverOrdersDescending && !forced) return true;
  std::vector<InverseKeyDef> added;
  std::vector<std::pair<int, int>> slots;  // field, slot of each added key
  try {
    for (const IndexDef& index : table.indexes) {
      for (const SegmentDef& segment : index.segments) {
        std::optional<int> slot = inverseSlotFor(segment, forced);
        if (!slot) continue;
        for (int number : fieldsOfSegment(table, segment)) {
          const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
          bool taken = field.inverseKeySlots[*slot] >= 0;
          // A field covered by several segments gets one key per slot: `slots` catches repeats
          // within this call, inverseKeySlots catches keys from earlier calls.
          for (const auto& [f, s] : slots) taken = taken || (f == number && s == *slot);
          if (taken) continue;
          InverseKeyDef key;
          key.invkName = inverseColumnName(table, field.fieldName, *slot, false);
          key.invFromFieldNum = number;
          takeFieldShape(key, field);
          // These two flags encode the slot so that slotOf can recover it.
          key.inverseKey = *slot != kSlotUpperCase ? 1 : 0;
          key.caseSegment = *slot != kSlotDescending ? 1 : 0;
          // Room for bufferLength plus one byte; a negative length counts as zero.
          key.value.reserve(static_cast<std::size_t>(std::max(key.bufferLength, 0)) + 1);
          added.push_back(std::move(key));
          slots.emplace_back(number, *slot);
        }
      }
    }
    table.inverseKeys.reserve(table.inverseKeys.size() + added.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    auto [number, slot] = slots[i];
    FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    int position = static_cast<int>(table.inverseKeys.size());
    table.inverseKeys.push_back(std::move(added[i]));
    // Positions index table.inverseKeys. inverseKeyField keeps the field's first key, and other
    // code tests it to find fields that have inverse keys.
    field.inverseKeySlots[slot] = position;
    if (field.inverseKeyField < 0) field.inverseKeyField = position;
  }
  return true;
}

bool hasInverseMapping(int dataType) {
  switch (dataType) {
    case kFieldAscii:
    case kFieldOverlap:
    case kFieldNumeric:
    case kFieldDate:
    case kFieldDateTime: return true;
    default: return false;
  }
}

// Blank dates map to "0" here before dateInverse is reached; any other type leaves `out` empty and
// returns false.
bool inverseValue(int dataType, int fieldLength, int slot, std::string_view value, std::string& out) {
  out.clear();
  switch (dataType) {
    case kFieldAscii:
    case kFieldOverlap: textInverse(value, fieldLength, slot, out); return true;
    case kFieldNumeric: numberInverse(value, out); return true;
    case kFieldDate:
    case kFieldDateTime:
      if (isBlankText(value)) {
        out.assign("0");
      } else {
        dateInverse(value, out);
      }
      return true;
    default: return false;
  }
}

bool computeInverseValues(TableFile& table, int fieldNumber, std::string_view value) {
  const FieldDef& field = table.fields[static_cast<std::size_t>(fieldNumber)];
  // A field with no inverse keys succeeds at once, whatever its type.
  if (field.inverseKeyField < 0) return true;
  if (!hasInverseMapping(field.dataType)) return false;
  for (int slot = kSlotUpperCase; slot <= kSlotUpperCaseDescending; ++slot) {
    int position = field.inverseKeySlots[slot];
    // Slots whose position is unset or past the table's inverse-key count are skipped; every other
    // slot is overwritten and marked not null.
    if (position < 0 || position >= table.numInvKFields()) continue;
    InverseKeyDef& key = table.inverseKeys[static_cast<std::size_t>(position)];
    inverseValue(field.dataType, field.fieldLength, slot, value, key.value);
    key.valueIsNull = false;
  }
  return true;
}

std::vector<int> fieldsWithInverseKeys(const TableFile& table) {
  std::vector<int> fields;
  for (const FieldDef& field : table.fields) {
    // Collects each field's fieldNum, not its index in the vector.
    if (field.inverseKeyField >= 0) fields.push_back(field.fieldNum);
  }
  return fields;
}

// The ASCII body mirrors textInverse. itype is the slot number and plength the field length. A
// byte below 128 or from 192 starts a character, the same test as (c & 0xC0) != 0x80, and 223 pads
// the inverted slots. Any name other than the first two gets the numeric body.
std::string inverseFunctionDefinition(std::string_view name, const std::string& database, bool orReplace) {
  // The bodies parse alike under every SQL mode the driver meets: no double
  // quotes (ANSI_QUOTES), no backslashes (NO_BACKSLASH_ESCAPES), no "||"
  // (PIPES_AS_CONCAT). They read no tables, so binary logging accepts them.
  std::string qualified = (database.empty() ? std::string() : quoteIdentifier(database) + ".") +
                          quoteIdentifier(name);
  std::string head = (orReplace ? "CREATE OR REPLACE FUNCTION " : "CREATE FUNCTION ") + qualified;
  std::string traits = " DETERMINISTIC NO SQL COMMENT '" + std::string(kFunctionMark) + "'\n";
  if (name == "FINVERSE_KEY_ASCII") {
    return head +
           "(svalue TEXT CHARACTER SET utf8mb4, itype INT, plength INT) RETURNS BLOB" + traits +
           "BEGIN\n"
           "  DECLARE s BLOB DEFAULT CAST(COALESCE(svalue, '') AS BINARY);\n"
           "  DECLARE r BLOB DEFAULT '';\n"
           "  DECLARE n INT DEFAULT LENGTH(s);\n"
           "  DECLARE i INT DEFAULT 1;\n"
           "  DECLARE c INT;\n"
           "  DECLARE o INT;\n"
           "  DECLARE p INT DEFAULT 0;\n"
           "  DECLARE chars INT DEFAULT 0;\n"
           "  WHILE n > 0 AND ASCII(SUBSTRING(s, n, 1)) IN (0, 32) DO SET n = n - 1; END WHILE;\n"
           "  IF n = 0 THEN RETURN IF(itype = 0, CAST(' ' AS BINARY), UNHEX('FF')); END IF;\n"
           "  WHILE i <= n DO\n"
           "    SET o = ASCII(SUBSTRING(s, i, 1));\n"
           "    SET c = o;\n"
           "    IF c < 128 OR c >= 192 THEN SET chars = chars + 1; END IF;\n"
           "    IF itype <> 1 AND (c BETWEEN 97 AND 122 OR (p = 195 AND c BETWEEN 160 AND 190 AND c <> 183)) THEN\n"
           "      SET c = c - 32;\n"
           "    END IF;\n"
           "    IF itype <> 0 THEN SET c = 255 - c; END IF;\n"
           "    SET r = CONCAT(r, CHAR(c));\n"
           "    SET p = o;\n"
           "    SET i = i + 1;\n"
           "  END WHILE;\n"
           "  IF chars < plength THEN SET r = CONCAT(r, REPEAT(CHAR(IF(itype = 0, 32, 223)), plength - chars)); END IF;\n"
           "  RETURN r;\n"
           "END";
  }
  // The date body mirrors dateInverse but returns DECIMAL(20,5): -(n + t * 0.00001) equals the
  // driver's text "-n.ttttt". t stays NULL unless a part was clamped, so COALESCE picks the
  // value's own time. The regular expressions accept any separator character.
  if (name == "FINVERSE_KEY_DATE") {
    return head +
           "(pvalue VARCHAR(64) CHARACTER SET latin1) RETURNS DECIMAL(20,5)" + traits +
           "BEGIN\n"
           "  DECLARE y, m, d, k, n, t INT;\n"
           "  IF pvalue IS NULL OR CHAR_LENGTH(pvalue) < 10 OR SUBSTRING(pvalue, 1, 10) NOT REGEXP "
           "'^[0-9]{4}.[0-9]{2}.[0-9]{2}$' THEN\n"
           "    RETURN 0;\n"
           "  END IF;\n"
           "  SET y = CAST(SUBSTRING(pvalue, 1, 4) AS SIGNED);\n"
           "  SET m = CAST(SUBSTRING(pvalue, 6, 2) AS SIGNED);\n"
           "  SET d = CAST(SUBSTRING(pvalue, 9, 2) AS SIGNED);\n"
           "  IF y = 0 AND m = 0 AND d = 0 THEN RETURN 0; END IF;\n"
           "  IF m = 0 THEN SET m = 1, d = 1, t = 0; END IF;\n"
           "  IF m > 12 THEN SET m = 12; END IF;\n"
           "  IF d = 0 THEN SET d = 1, t = 0; END IF;\n"
           "  SET k = CASE WHEN m = 2 THEN IF((y MOD 4 = 0 AND y MOD 100 <> 0) OR y MOD 400 = 0, 29, 28)\n"
           "    WHEN m IN (4, 6, 9, 11) THEN 30 ELSE 31 END;\n"
           "  IF d > k THEN SET d = k, t = 86399; END IF;\n"
           "  SET n = 365 * y + 31 * (m - 1) + d;\n"
           "  SET k = y;\n"
           "  IF m <= 2 THEN SET k = k - 1; ELSE SET n = n - (m * 4 + 23) DIV 10; END IF;\n"
           "  SET n = n + k DIV 4 - ((k DIV 100 + 1) * 3) DIV 4;\n"
           "  SET k = y;\n"
           "  IF k MOD 100 = 0 AND k MOD 400 = 0 THEN SET k = k - 1; END IF;\n"
           "  SET n = n + k DIV 100 - k DIV 400;\n"
           "  IF k MOD 100 = 0 AND m <= 2 THEN SET n = n - 1; END IF;\n"
           "  IF CHAR_LENGTH(pvalue) >= 19 AND SUBSTRING(pvalue, 11, 1) = ' ' AND SUBSTRING(pvalue, 12, 8) REGEXP "
           "'^[0-9]{2}.[0-9]{2}.[0-9]{2}$' THEN\n"
           "    SET t = COALESCE(t, CAST(SUBSTRING(pvalue, 12, 2) AS SIGNED) * 3600\n"
           "      + CAST(SUBSTRING(pvalue, 15, 2) AS SIGNED) * 60 + CAST(SUBSTRING(pvalue, 18, 2) AS SIGNED));\n"
           "    RETURN -(n + t * 0.00001);\n"
           "  END IF;\n"
           "  RETURN -n;\n"
           "END";
  }
  // Negated as text, like the driver does: no range or scale to cut a value to.
  return head + "(nvalue TEXT CHARACTER SET latin1) RETURNS TEXT CHARACTER SET latin1" + traits +
         "BEGIN\n"
         "  DECLARE v TEXT CHARACTER SET latin1 DEFAULT TRIM(COALESCE(nvalue, ''));\n"
         "  IF v NOT REGEXP '[1-9]' THEN RETURN '0'; END IF;\n"
         "  IF LEFT(v, 1) = '-' THEN RETURN SUBSTRING(v, 2); END IF;\n"
         "  IF LEFT(v, 1) = '+' THEN RETURN CONCAT('-', SUBSTRING(v, 2)); END IF;\n"
         "  RETURN CONCAT('-', v);\n"
         "END";
}

// Checks a per-connection cache first, then reads which functions exist and which are ours.
// Missing ones are created and foreign ones replaced. A create that loses a race sends the
// function list through one more check. The database enters the cache only when everything
// succeeds.
bool ensureServerFunctions(ServerConnection& connection, const std::string& database) {
  std::set<std::string>& known = connection.databasesWithInverseFunctions();
  if (known.count(database) != 0) return true;
  auto existing = existingFunctions(connection, database);
  if (!existing) return false;
  bool madeElsewhere = false;
  for (const char* name : kFunctionNames) {
    const std::pair<std::string, bool>* found = nullptr;
    for (const auto& entry : *existing) {
      // Names match without regard to case; if several rows match, the last one is used.
      if (strcasecmp(entry.first.c_str(), name) == 0) found = &entry;
    }
    if (found != nullptr && found->second) continue;
    if (found == nullptr) {
      // A missing function is created, never replaced: a session that just
      // made it may be using it already.
      if (runUnderFunctionMode(connection, {inverseFunctionDefinition(name, database, false)})) continue;
      // Any error other than "already exists" ends the whole check.
      if (connection.lastError().nativeCode != kNativeRoutineExists) return false;
      madeElsewhere = true;
      continue;
    }
    diag::traceLine(diag::kTraceOperation, "Replacing function ", database + "." + name,
                    " : it does not compute this driver's inverse keys");
    // MySQL has no CREATE OR REPLACE for functions: there it is dropped first.
    std::vector<std::string> statements;
    // MariaDB replaces in one statement; otherwise a DROP and a CREATE run together under one mode
    // switch.
    bool orReplace = connection.isMariaDB();
    if (!orReplace) statements.push_back("DROP FUNCTION " + quoteIdentifier(database) + "." + quoteIdentifier(name));
    statements.push_back(inverseFunctionDefinition(name, database, orReplace));
    if (!runUnderFunctionMode(connection, statements)) return false;
  }
  if (madeElsewhere) {
    // Another session made one meanwhile: it must be ours.
    connection.clearError();
    auto made = existingFunctions(connection, database);
    if (!made) return false;
    // Requires exactly the three names, each with our mark and mode.
    bool allOurs = made->size() == std::size(kFunctionNames) &&
                   std::all_of(made->begin(), made->end(), [](const auto& entry) { return entry.second; });
    if (!allOurs) {
      connection.setError("Functions of the inverse-key names that compute other values appeared in " + database,
                          kCategoryGeneral, 0);
      return false;
    }
  }
  known.insert(database);
  return true;
}

bool fillInverseColumns(ServerConnection& connection, const TableFile& table, const std::vector<int>& fields) {
  // Cleared first so that a false return carries only this call's error.
  connection.clearError();
  const SqlTable* sqlTable = table.sqlTable;
  if (sqlTable == nullptr) {
    connection.setError("The table is not open", kCategoryGeneral, 0);
    return false;
  }
  const std::string functions = quoteIdentifier(sqlTable->database) + ".";
  std::string assignments;
  for (int number : fields) {
    if (!table.hasField(number)) continue;
    const FieldDef& field = table.fields[static_cast<std::size_t>(number)];
    if (field.inverseKeyField < 0) continue;
    // An overlap field must have a native column to pass to a function.
    if (!hasInverseMapping(field.dataType) || (field.dataType == kFieldOverlap && field.nativeField < 0)) {
      connection.setError("The inverse keys of field " + field.fieldName + " cannot be computed from its type",
                          kCategoryGeneral, 0);
      return false;
    }
    // Columns by the definition's names: a restructure fills columns the open table does not know yet.
    std::string column = quoteIdentifier(field.fieldName);
    for (int slot = kSlotUpperCase; slot <= kSlotUpperCaseDescending; ++slot) {
      int position = field.inverseKeySlots[slot];
      if (position < 0 || position >= table.numInvKFields()) continue;
      const InverseKeyDef& key = table.inverseKeys[static_cast<std::size_t>(position)];
      // Keys marked isComputed get no assignment.
      if (key.isComputed) continue;
      std::string call;
      switch (field.dataType) {
        case kFieldNumeric: call = functions + "`FINVERSE_KEY_NUM`(" + column + ")"; break;
        case kFieldDate:
        case kFieldDateTime: call = functions + "`FINVERSE_KEY_DATE`(" + column + ")"; break;
        default:
          // The slot goes in as itype and the field length as plength, as textInverse takes them.
          call = functions + "`FINVERSE_KEY_ASCII`(" + column + ", " + std::to_string(slot) + ", " +
                 std::to_string(field.fieldLength) + ")";
      }
      if (!assignments.empty()) assignments += ", ";
      // Example result: "`NAME_INVD` = `db`.`FINVERSE_KEY_ASCII`(`NAME`, 1, 20)", with further
      // keys joined by commas.
      assignments += quoteIdentifier(key.invkName) + " = " + call;
    }
  }
  if (assignments.empty()) return true;
  // A column the server sets on every update (invisible ones too) keeps its
  // value: the fill changes no row's data (a trigger's work aside). Assigned first, so that an inverse of it reads it unchanged.
  std::string kept;
  // Assigns the column to itself, e.g. "`TS` = `TS`, ".
  auto keep = [&](const std::string& name) { kept += quoteIdentifier(name) + " = " + quoteIdentifier(name) + ", "; };
  for (const ColumnDescription& column : sqlTable->columns) {
    if (column.changedByServerOnUpdate) keep(column.name);
  }
  for (const SqlTable::HiddenColumn& hidden : sqlTable->hiddenColumns) {
    if (hidden.changedByServerOnUpdate) keep(hidden.name);
  }
  assignments = kept + assignments;
  // Checked only once there is something to fill, so a table with nothing to fill sends nothing to
  // the server.
  if (!ensureServerFunctions(connection, sqlTable->database)) return false;
  bool ok = runTextStatement(connection, "UPDATE " + quoteIdentifier(sqlTable->database) + "." +
                                         quoteIdentifier(sqlTable->table) + " SET " + assignments);
  // Someone dropped the functions: look for them again next time.
  if (!ok && connection.lastError().nativeCode == 1305) connection.databasesWithInverseFunctions().erase(sqlTable->database);
  return ok;
}

}  // namespace qlx::sqlengine
