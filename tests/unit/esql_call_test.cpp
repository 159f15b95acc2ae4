// How the host's esql statement turns script words into calls of the
// embedded-SQL exports, with stand-ins at the exports' addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/esql_call.h"

namespace qlx::host_standin {
namespace {

// What the last stand-in received.
struct Received {
  int calls = 0;
  std::int32_t statement = 0;
  std::int32_t column = 0;
  std::optional<std::string> text;  // nullopt: a null pointer
  bool outputWasNull = false;
} received;

std::int32_t columnData(std::int32_t statement, std::int32_t column, const char** value) {
  // text stays nullopt because this export gets no text. outputWasNull records whether the host
  // passed a null output pointer.
  received = {received.calls + 1, statement, column, std::nullopt, value == nullptr};
  if (value != nullptr) *value = column == 2 ? "two" : nullptr;
  return 40 + column;
}

std::int32_t setStatement(std::int32_t statement, const char* text) {
  received = {received.calls + 1, statement, 0, text != nullptr ? std::optional<std::string>(text) : std::nullopt};
  return 0;
}

// Writes a count above the 32-bit range, so the test can see that a number output comes back
// whole.
std::int32_t columnCount(std::int32_t, std::int64_t* count) {
  *count = 5'000'000'000;
  return 0;
}

// Hands back statement 7 through its only parameter. The test gives no words, so the host supplies
// the output pointer itself.
std::int32_t openCommand(std::int32_t* statement) {
  if (statement != nullptr) *statement = 7;
  return 0;
}

// Words: numbers, "VarInt" (12), "VarStr" ("from a variable"), quoted texts.
const EsqlWordReader kReader{
    [](const std::string& word) -> std::optional<std::int64_t> {
      // VarInt is checked before the digit test and reads as 12.
      if (word == "VarInt") return 12;
      // Only words made of digits and minus signs go on to std::stoll. "null", "x", VarStr and
      // quoted texts return nullopt here.
      if (word.empty() || word.find_first_not_of("-0123456789") != std::string::npos) return std::nullopt;
      // stoll accepts "2147483648", so it is the export's own 32-bit check that refuses that word
      // in the last test.
      return std::stoll(word);
    },
    [](const std::string& word) -> std::optional<std::string> {
      if (word == "VarStr") return "from a variable";
      // A quoted word yields what lies between the quotes. "\"\"" gives an empty text, and
      // "\"null\"" gives the four letters, not a null pointer.
      if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
      return std::nullopt;
    }};

// result is empty when the words were refused, and error then holds the message.
struct Call {
  std::optional<EsqlResult> result;
  std::string error;
};

Call call(const char* name, void* address, std::vector<std::string> words) {
  const EsqlExport* found = EsqlExport::find(name);
  if (found == nullptr) return {std::nullopt, "no export"};
  GuardedBuffers buffers;
  Call made;
  made.result = found->call(address, words, kReader, buffers, &made.error);
  // Every call, accepted or refused, must leave buffers.damaged() empty.
  EXPECT_TRUE(buffers.damaged().empty());
  return made;
}

void* address(auto function) { return reinterpret_cast<void*>(function); }

TEST(EsqlCall, FindsExportsByNameInAnyCase) {
  const EsqlExport* found = EsqlExport::find("getcolumndata");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->symbol(), "ESqlGetColumnData");
  EXPECT_EQ(found->usage(), "STATEMENT NUMBER [null]");
  EXPECT_EQ(EsqlExport::find("SetParameter")->usage(), "STATEMENT NUMBER TEXT");
  EXPECT_EQ(EsqlExport::find("OpenCommand")->usage(), "[null]");
  // The full symbol with its ESql prefix does not count as a name.
  EXPECT_EQ(EsqlExport::find("ESqlGetColumnData"), nullptr);
  // Neither does a mere prefix of a name.
  EXPECT_EQ(EsqlExport::find("GetColumn"), nullptr);
}

TEST(EsqlCall, PassesNumbersInOrderAndReadsTheTextBack) {
  received = {};
  Call made = call("GetColumnData", address(columnData), {"VarInt", "2"});
  ASSERT_TRUE(made.result) << made.error;
  EXPECT_EQ(made.result->code, 42);
  EXPECT_EQ(received.statement, 12);
  EXPECT_EQ(received.column, 2);
  EXPECT_FALSE(received.outputWasNull);
  EXPECT_EQ(made.result->output, EsqlResult::Output::kText);
  EXPECT_EQ(made.result->text, "two");

  // A null text pointer handed back reads as empty.
  made = call("GetColumnData", address(columnData), {"1", "3"});
  ASSERT_TRUE(made.result) << made.error;
  EXPECT_EQ(made.result->output, EsqlResult::Output::kText);
  EXPECT_EQ(made.result->text, "");
}

TEST(EsqlCall, NullPassesANullOutputAndNothingComesBack) {
  received = {};
  Call made = call("GetColumnData", address(columnData), {"1", "2", "null"});
  ASSERT_TRUE(made.result) << made.error;
  EXPECT_TRUE(received.outputWasNull);
  EXPECT_EQ(made.result->output, EsqlResult::Output::kNone);
}

TEST(EsqlCall, TextsComeFromQuotesVariablesOrNull) {
  const struct {
    const char* word;
    std::optional<std::string> passed;
  } cases[] = {{"\"select 'a b'\"", "select 'a b'"}, {"VarStr", "from a variable"}, {"null", std::nullopt},
               {"\"null\"", "null"}, {"\"\"", ""}};
  for (const auto& c : cases) {
    received = {};
    Call made = call("SetStatement", address(setStatement), {"3", c.word});
    ASSERT_TRUE(made.result) << c.word << ": " << made.error;
    EXPECT_EQ(received.statement, 3);
    EXPECT_EQ(received.text, c.passed) << c.word;
    EXPECT_EQ(made.result->output, EsqlResult::Output::kNone);
  }
}

TEST(EsqlCall, NumberOutputsComeBackWhole) {
  Call made = call("GetColumnCount", address(columnCount), {"1"});
  ASSERT_TRUE(made.result) << made.error;
  EXPECT_EQ(made.result->output, EsqlResult::Output::kNumber);
  EXPECT_EQ(made.result->number, 5'000'000'000);

  // OpenCommand takes no words: its usage "[null]" shows that its only parameter is the output.
  made = call("OpenCommand", address(openCommand), {});
  ASSERT_TRUE(made.result) << made.error;
  EXPECT_EQ(made.result->number, 7);
}

TEST(EsqlCall, WordsThatDoNotFitAreRefusedWithoutCalling) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"1"}, "ESqlGetColumnData takes STATEMENT NUMBER [null]"},
      {{"1", "2", "null", "4"}, "ESqlGetColumnData takes STATEMENT NUMBER [null]"},
      {{"x", "2"}, "ESqlGetColumnData: argument 1 (x) is not a number"},
      {{"1", "2147483648"}, "ESqlGetColumnData: argument 2 (2147483648) is not a number"},
      {{"1", "2", "VarStr"}, "ESqlGetColumnData: argument 3 (VarStr) must be null or left out (it is the output)"},
  };
  // The cases are too few words, too many, a word that is not a number, 2147483648 (one past the
  // 32-bit maximum) and a non-null word in the output slot. In each case calls must stay 0.
  for (const auto& c : cases) {
    received = {};
    Call made = call("GetColumnData", address(columnData), c.words);
    EXPECT_FALSE(made.result);
    EXPECT_EQ(made.error, c.error);
    EXPECT_EQ(received.calls, 0);
  }
  received = {};
  // A bare word that is neither quoted nor a variable is refused for a text argument. Argument
  // numbers count from 1.
  Call made = call("SetStatement", address(setStatement), {"1", "bare"});
  EXPECT_EQ(made.error, "ESqlSetStatement: argument 2 (bare) is neither a quoted text nor a variable");
  EXPECT_EQ(received.calls, 0);
}

}  // namespace
}  // namespace qlx::host_standin
