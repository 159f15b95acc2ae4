/*
 * Reads a host script line by line and turns each statement into calls on the driver's entry
 * points, the host runtime, or embedded-SQL exports looked up by name. run hands each line to
 * runLine, which expands ${NAME} references, splits words, skips comment lines, dispatches to
 * execute and then prints and checks the errors the driver raised. Script variables share one
 * case-insensitive map and hold either text or a packed-decimal number; integers are kept as text.
 * Buffers handed to the driver come from GuardedBuffers, and a statement fails when the driver
 * wrote past one. expect_error sets an expectation that only the next statement's errors must
 * meet.
 */
#include "host/script_interpreter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "host/esql_call.h"
#include "host/packed_decimal.h"
#include "model/attribute_names.h"
#include "model/host_attributes.h"

namespace qlx::host_standin {
namespace {

// Driver-call text buffers: large enough for any value a driver call returns.
constexpr std::size_t kCallBufferSize = 64 * 1024;
// The largest buffer "@NAME:K" may ask for.
constexpr std::int64_t kMaxRecordBuffer = 64 * 1024 * 1024;

// Where the host's driver callback prints: the interpreter's output while a
// call_driver with "Callback 1" runs. A plain C callback carries no context.
std::ostream* callbackOut = nullptr;

// Without a target, whether from a Callback 0 call or a callback outside any call_driver, output
// goes to standard error with a marker, so it stays out of the script's output.
void printingCallback(const char* text, std::int32_t kind) {
  std::ostream& out = callbackOut != nullptr ? *callbackOut : std::cerr;
  if (callbackOut == nullptr) out << "qlx_host: driver callback outside its call_driver: ";
  out << "callback " << kind << ":";
  if (text != nullptr) out << " " << text;
  out << "\n";
}

// Points the callback at `out` for one driver call.
class CallbackTarget {
 public:
  // The previous target is restored on destruction, so leaving the scope by any path resets
  // callbackOut; copying is deleted because two copies would each restore it.
  explicit CallbackTarget(std::ostream* out) : previous_(callbackOut) { callbackOut = out; }
  ~CallbackTarget() { callbackOut = previous_; }
  CallbackTarget(const CallbackTarget&) = delete;
  CallbackTarget& operator=(const CallbackTarget&) = delete;

 private:
  std::ostream* previous_;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool isQuoted(const std::string& word) {
  // Both ends must carry the same quote character and the word needs at least two characters, so a
  // lone quote or mixed quotes count as unquoted.
  return word.size() >= 2 && (word.front() == '"' || word.front() == '\'') && word.back() == word.front();
}

std::string unquote(const std::string& word) { return isQuoted(word) ? word.substr(1, word.size() - 2) : word; }

// Splits a line into words; a quoted word runs to a matching quote that is
// followed by a blank or the end of the line, so quotes inside values survive.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    // A quote only closes when a blank or the line's end follows it: in 'it's done' x the
    // apostrophe of it's is skipped and the word ends at the quote before " x".
    if (line[i] == '"' || line[i] == '\'') {
      char quote = line[i];
      std::size_t end = i + 1;
      while (end < line.size() &&
             !(line[end] == quote && (end + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[end + 1]))))) {
        ++end;
      }
      // With no closing quote the word runs to the end of the line; the min keeps i within the
      // line.
      i = std::min(end + 1, line.size());
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The next blank-separated word of `rest`, which moves past it.
std::string_view nextWord(std::string_view& rest) {
  rest = trimmed(rest);
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// Compares through unsigned char, as tolower requires for characters outside ASCII.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A statement "VERB OPERAND... to VALUE" or "VERB VALUE to TARGET", read in
// one pass (a value may be tens of thousands of characters long).
struct ToStatement {
  std::vector<std::string> before;  // the words between the verb and "to"
  std::string value;                // everything after "to", quotes removed
  // Set only for a value written in double quotes; an unquoted value keeps its text unchanged.
  bool quoted = false;
};

// "VERB W1 .. Wn to VALUE" with `operands` single words before "to".
std::optional<ToStatement> readOperandsToValue(std::string_view line, std::size_t operands) {
  ToStatement statement;
  std::string_view rest = line;
  nextWord(rest);  // the verb
  for (std::size_t i = 0; i < operands; ++i) {
    std::string_view word = nextWord(rest);
    // A line with fewer words than operands before "to" is not this statement.
    if (word.empty()) return std::nullopt;
    statement.before.emplace_back(word);
  }
  if (!equalsNoCase(nextWord(rest), "to")) return std::nullopt;
  std::string_view value = trimmed(rest);
  // Only the outermost pair of double quotes is removed, so inner quotes survive: to "say "hi""
  // gives say "hi".
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    statement.value.assign(value.substr(1, value.size() - 2));
    statement.quoted = true;
  } else {
    // Without quotes the value must be one word.
    if (value.empty() || std::find_if(value.begin(), value.end(), isBlank) != value.end()) return std::nullopt;
    statement.value.assign(value);
  }
  return statement;
}

// "VERB VALUE to TARGET": the value is everything up to the last " to ".
std::optional<ToStatement> readValueToTarget(std::string_view line) {
  std::string_view body = trimmed(line);
  nextWord(body);  // the verb
  body = trimmed(body);
  // The target is the last word, and the value is whatever precedes the final " to ", so move "a
  // to b" to VarStr gives target VarStr and value "a to b".
  std::size_t targetStart = body.size();
  while (targetStart > 0 && !isBlank(body[targetStart - 1])) --targetStart;
  std::string_view target = body.substr(targetStart);
  std::string_view head = trimmed(body.substr(0, targetStart));
  // The "to" must be a whole word: its preceding character has to be a blank.
  if (target.empty() || head.size() < 3 || !equalsNoCase(head.substr(head.size() - 2), "to") ||
      !isBlank(head[head.size() - 3])) {
    return std::nullopt;
  }
  std::string_view value = trimmed(head.substr(0, head.size() - 2));
  ToStatement statement;
  statement.before.emplace_back(target);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    statement.value.assign(value.substr(1, value.size() - 2));
    statement.quoted = true;
  } else {
    if (value.empty()) return std::nullopt;
    statement.value.assign(value);  // may hold blanks: "(repeat(" ", N))"
  }
  return statement;
}

// The N of a move value "(repeat(" ", N))".
std::optional<std::size_t> repeatedBlanks(std::string_view value) {
  constexpr std::string_view kStart = "(repeat(\" \", ";
  constexpr std::string_view kEnd = "))";
  // The prefix is matched without regard to case, the closing parentheses exactly, and the length
  // test demands at least one character for the count.
  if (value.size() <= kStart.size() + kEnd.size() || !equalsNoCase(value.substr(0, kStart.size()), kStart) ||
      value.substr(value.size() - kEnd.size()) != kEnd) {
    return std::nullopt;
  }
  std::string_view digits = value.substr(kStart.size(), value.size() - kStart.size() - kEnd.size());
  std::size_t count = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // Anything but plain digits between the prefix and the end, such as a sign or a blank, means
  // this is not the repeat form.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return count;
}

// Replaces ${NAME} with the environment variable's value; "$$" stands for
// one "$" (the driver records every "$" of a value doubled, so a recorded
// "${...}" replays as it was written).
bool expandEnvironment(const std::string& line, std::string* out, std::string* missing) {
  out->clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A '$' at the very end of the line is copied as it stands.
    if (line[i] != '$' || i + 1 == line.size()) {
      out->push_back(line[i]);
    } else if (line[i + 1] == '$') {
      out->push_back('$');
      ++i;
    } else if (std::size_t end = line.find('}', i); line[i + 1] == '{' && end != std::string::npos) {
      std::string name = line.substr(i + 2, end - i - 2);
      const char* value = std::getenv(name.c_str());
      // An unset variable stops the whole line: runLine reports it and the statement is not run.
      if (value == nullptr) {
        *missing = name;
        return false;
      }
      out->append(value);
      i = end;
    } else {
      out->push_back(line[i]);
    }
  }
  return true;
}

std::optional<int> findMode(const std::string& word) {
  // Mode names are matched without regard to case; vfind also accepts the number itself.
  static const std::map<std::string, int> kModes = {{"lt", 0}, {"le", 1}, {"eq", 2}, {"ge", 3}, {"gt", 4}};
  auto found = kModes.find(lower(word));
  if (found != kModes.end()) return found->second;
  return std::nullopt;
}

}  // namespace

// Predeclares the standard variables: VarStr, VarStr1 and VarStr2 as text, VarInt, hFile and
// hIndex as the text "0", and VarNum as a number.
ScriptInterpreter::ScriptInterpreter(const DriverEntries& driver, HostRuntime& runtime, std::ostream& out,
                                     SymbolLookup exports)
    : driver_(driver), exports_(std::move(exports)), runtime_(runtime), out_(out) {
  for (const char* name : {"VarStr", "VarStr1", "VarStr2"}) variable(name);
  for (const char* name : {"VarInt", "hFile", "hIndex"}) setInteger(name, 0);
  variable("VarNum").isNumber = true;
}

// Every line runs even after a failure, because runLine is called before the && with the earlier
// result, so one run reports all its script errors; a trailing '\r' is dropped so CRLF scripts
// read the same.
bool ScriptInterpreter::run(std::istream& script) {
  std::string line;
  int number = 0;
  bool ok = true;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ok = runLine(line, ++number) && ok;
  }
  // An expectation still open at the end counts as a failure.
  if (expectedError_ != 0) ok = fail("the script ended while error " + std::to_string(expectedError_) + " was expected");
  return ok && !failed_;
}

// Returns false so callers can write return fail(...); failed_ stays set for the rest of the run.
bool ScriptInterpreter::fail(const std::string& why) {
  out_ << "Script error at line " << lineNumber_ << ": " << why << "\n";
  failed_ = true;
  return false;
}

bool ScriptInterpreter::guardsIntact(const GuardedBuffers& buffers) {
  bool intact = true;
  // Every damaged buffer is reported, not only the first.
  for (const auto& name : buffers.damaged()) intact = fail("guard bytes after " + name + " overwritten");
  return intact;
}

// Drains the runtime's errors and prints them; the expectation is consumed whether met or not, so
// it covers one statement, and it is met if any raised error has that number.
void ScriptInterpreter::printErrors() {
  std::vector<RaisedError> errors = runtime_.takeErrors();
  bool expectedSeen = false;
  for (const auto& error : errors) {
    out_ << "Error " << error.number;
    if (!error.text.empty()) out_ << ": " << error.text;
    out_ << "\n";
    if (error.number == expectedError_) expectedSeen = true;
  }
  if (expectedError_ != 0) {
    int expected = expectedError_;
    expectedError_ = 0;
    if (!expectedSeen) fail("expected error " + std::to_string(expected) + " was not raised");
  }
}

// Looking a name up creates it as an empty text variable; hasVariable is the check that creates
// nothing.
ScriptInterpreter::Variable& ScriptInterpreter::variable(const std::string& name) { return variables_[lower(name)]; }

bool ScriptInterpreter::hasVariable(const std::string& name) const { return variables_.count(lower(name)) > 0; }

// A literal integer is tried first, then a variable: a number variable gives its integer part, a
// text variable must hold a whole integer, and an unknown word gives false.
bool ScriptInterpreter::integer(const std::string& word, std::int64_t* value) {
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  if (ec == std::errc() && ptr == word.data() + word.size()) return true;
  if (!hasVariable(word)) return false;
  Variable& v = variable(word);
  if (v.isNumber) {
    auto number = bcdToInteger(v.number);
    if (!number) return false;
    *value = *number;
    return true;
  }
  auto [p2, e2] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), *value);
  return e2 == std::errc() && p2 == v.text.data() + v.text.size();
}

// A quoted word gives its contents, a variable its value with numbers printed using the host's
// decimal separator, and any other word stands for itself.
std::string ScriptInterpreter::text(const std::string& word) {
  if (isQuoted(word)) return unquote(word);
  if (hasVariable(word)) {
    Variable& v = variable(word);
    return v.isNumber ? bcdToText(v.number, runtime_.decimalSeparator()) : v.text;
  }
  return word;
}

void ScriptInterpreter::setText(const std::string& name, const std::string& value) {
  Variable& v = variable(name);
  v.text = value;
  v.isNumber = false;
}

// Integers are stored as decimal text, which also clears isNumber.
void ScriptInterpreter::setInteger(const std::string& name, std::int64_t value) { setText(name, std::to_string(value)); }

bool ScriptInterpreter::runLine(const std::string& rawLine, int lineNumber) {
  lineNumber_ = lineNumber;
  std::string line;
  std::string missing;
  if (!expandEnvironment(rawLine, &line, &missing)) return fail("environment variable " + missing + " is not set");
  std::vector<std::string> words = splitWords(line);
  // Blank lines and those whose first word starts with "#" or "//" are comments; the environment
  // expansion above has already run on them.
  if (words.empty() || words[0][0] == '#' || words[0].rfind("//", 0) == 0) return true;
  bool ok = execute(words, line);
  // The expectation applies to the statement after expect_error, not to itself.
  if (lower(words[0]) != "expect_error") printErrors();
  return ok && !failed_;
}

bool ScriptInterpreter::execute(const std::vector<std::string>& w, const std::string& line) {
  const std::string verb = lower(w[0]);
  // Scratch operands for the statements below; i32 narrows them to the driver's 32-bit parameters.
  std::int64_t a = 0, b = 0, c = 0, d = 0;
  auto need = [&](std::size_t count) { return w.size() >= count; };
  auto bad = [&] { return fail("cannot read \"" + line + "\""); };
  auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };

  // Declarations make variables; the standard ones exist already.
  if (verb == "string" || verb == "integer" || verb == "number") {
    // string NAME SIZE ...: the size bounds the buffer "@NAME" hands the driver.
    std::string previous;
    for (std::size_t i = 1; i < w.size(); ++i) {
      // A word starting with a digit is a size and gives a declaredSize only to the text variable
      // named just before it: string Name 40 Other sizes Name and leaves Other unsized; sizes
      // after integer or number names are skipped.
      if (std::isdigit(static_cast<unsigned char>(w[i][0]))) {
        std::size_t size = 0;
        auto [end, error] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), size);
        if (verb == "string" && !previous.empty() && error == std::errc() && end == w[i].data() + w[i].size()) {
          variable(previous).declaredSize = size;
        }
        continue;
      }
      previous = w[i];
      // Integer variables are created as plain text variables.
      if (verb == "number") variable(w[i]).isNumber = true; else variable(w[i]);
    }
    return true;
  }
  if (verb == "move") {
    // move "text" to VAR, move (repeat(" ", N)) to VAR, move WORD to VAR
    std::optional<ToStatement> statement = readValueToTarget(line);
    if (!statement) return bad();
    const std::string& target = statement->before.front();
    if (statement->quoted) {
      setText(target, statement->value);
    } else if (auto blanks = repeatedBlanks(statement->value)) {
      setText(target, std::string(*blanks, ' '));
    } else if (statement->value.find_first_of(" \t") != std::string::npos) {
      return bad();
    } else {
      // A bare word copies a variable's value, or the word itself when no such variable exists.
      setText(target, text(statement->value));
    }
    return true;
  }
  if (verb == "print") {
    std::string output;
    // Words are joined with nothing between them: print "a" VarInt prints a0 when VarInt holds 0.
    for (std::size_t i = 1; i < w.size(); ++i) output += text(w[i]);
    out_ << output << "\n";
    return true;
  }
  if (verb == "print_file") {
    // print_file "path": the file as it stands, for tests of the trace and logs.
    if (!need(2)) return bad();
    std::string path = text(w[1]);
    std::ifstream file(path, std::ios::binary);
    // A missing file prints a marker and the statement still succeeds.
    if (!file) {
      out_ << "(no file " << path << ")\n";
      return true;
    }
    out_ << file.rdbuf();
    return true;
  }
  if (verb == "expect_error") {
    // Zero is refused because expectedError_ of 0 means nothing is expected.
    if (!need(2) || !integer(w[1], &a) || a == 0) return bad();
    expectedError_ = static_cast<int>(a);
    return true;
  }
  if (verb == "set_host_attribute") {
    // set_host_attribute NAME [of FILE [FIELD [INDEX]]] to VALUE
    auto to = std::find_if(w.begin(), w.end(), [](const std::string& s) { return lower(s) == "to"; });
    if (!need(4) || to == w.end() || to + 1 == w.end()) return bad();
    auto number = attributeNumber(w[1]);
    std::int64_t id = 0;
    if (!number && !integer(w[1], &id)) return fail("unknown attribute " + w[1]);
    int attribute = number ? *number : static_cast<int>(id);
    std::int64_t place[3] = {0, 0, 0};
    if (lower(w[2]) == "of") {
      // Up to three place numbers between "of" and "to" fill file, field and index; missing ones
      // stay 0, so of 3 addresses file 3 with field and index 0.
      for (std::size_t i = 3, k = 0; w.begin() + static_cast<long>(i) < to && k < 3; ++i, ++k) {
        if (!integer(w[i], &place[k])) return bad();
      }
    }
    const std::string& value = *(to + 1);
    std::int64_t numeric = 0;
    if (isQuoted(value)) {
      std::string textValue = unquote(value);
      // The two separator attributes are stored as the character code of the first character of
      // the text; an empty text stores 0.
      if (attribute == DF_DATE_SEPARATOR || attribute == DF_DECIMAL_SEPARATOR) {
        runtime_.setAttribute(i32(place[0]), i32(place[1]), i32(place[2]), attribute,
                              textValue.empty() ? 0 : static_cast<unsigned char>(textValue[0]));
      } else {
        runtime_.setTextAttribute(i32(place[0]), i32(place[1]), i32(place[2]), attribute, textValue);
      }
    } else if (integer(value, &numeric)) {
      runtime_.setAttribute(i32(place[0]), i32(place[1]), i32(place[2]), attribute, numeric);
    } else {
      return bad();
    }
    return true;
  }

  if (verb == "open") {
    // open "NAME" as FILE; a leading "QLX_MD:" chooses the driver and is not passed on.
    if (!need(4) || lower(w[2]) != "as" || !integer(w[3], &a)) return bad();
    std::string name = text(w[1]);
    std::string driverName = "QLX_MD";
    // The prefix matches without regard to case and is stored as written: "qlx_md:orders" sets the
    // file's driver attribute to qlx_md and opens orders.
    if (auto colon = name.find(':'); colon != std::string::npos && lower(name.substr(0, colon)) == "qlx_md") {
      driverName = name.substr(0, colon);
      name = name.substr(colon + 1);
    }
    // The driver attribute is set on the handle before fileOpen runs.
    runtime_.setTextAttribute(i32(a), 0, 0, DF_FILE_DRIVER, driverName);
    GuardedBuffers buffers;
    // The handle travels in a guarded slot, so a write past its 32 bits shows up as damaged guard
    // bytes.
    driver_.fileOpen(name.c_str(), 0, buffers.slot<std::int32_t>("the handle of open", i32(a)));
    return guardsIntact(buffers);
  }
  using OneHandle = void (*)(std::int32_t);
  // Each of these verbs takes one handle and maps to a DriverEntries member pointer called the
  // same way.
  static const std::map<std::string, OneHandle DriverEntries::*> kOneHandle = {
      {"clear", &DriverEntries::fileClear},        {"zerofile", &DriverEntries::fileDeleteAllRecords},
      {"delete_db", &DriverEntries::fileDelete},   {"delete", &DriverEntries::recordDelete},
      {"saverecord", &DriverEntries::recordSave},  {"structure_abort", &DriverEntries::structureAbort},
      {"reread", &DriverEntries::fileReread},      {"lock", &DriverEntries::fileLock},
      {"unlock", &DriverEntries::fileUnlock},      {"sort", &DriverEntries::fileSort},
      {"structure_copy", &DriverEntries::structureCopy}};
  if (auto found = kOneHandle.find(verb); found != kOneHandle.end()) {
    if (!need(2) || !integer(w[1], &a)) return bad();
    // Aborting ends the restructure, so later attribute statements on this file default to
    // restructure 0.
    if (verb == "structure_abort") restructuring_.erase(i32(a));
    (driver_.*(found->second))(i32(a));
    return true;
  }
  if (verb == "close") {
    if (!need(2) || !integer(w[1], &a)) return bad();
    driver_.fileClose(i32(a), 0);
    return true;
  }
  if (verb == "vfind") {
    if (!need(4) || !integer(w[1], &a) || !integer(w[2], &b)) return bad();
    if (auto mode = findMode(w[3])) c = *mode; else if (!integer(w[3], &c)) return bad();
    driver_.recordFind(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), i32(c));
    return true;
  }
  if (verb == "get_field_value") {
    // Get_Field_Value FILE FIELD to VAR
    if (!need(5) || !integer(w[1], &a) || !integer(w[2], &b)) return bad();
    // The target variable's kind picks the call: a number variable receives a DfBcd through a
    // guarded slot, anything else, including a name created here, receives text.
    Variable& target = variable(w[4]);
    if (target.isNumber) {
      GuardedBuffers buffers;
      DfBcd* number = buffers.slot<DfBcd>("the number of Get_Field_Value", DfBcd{});
      driver_.fieldGetBcd(i32(a), i32(b), number);
      target.number = *number;
      return guardsIntact(buffers);
    } else {
      // The runtime owns each host string until exit, so every text get allocates one that lives
      // for the rest of the process.
      DfString* value = runtime_.newString();
      driver_.fieldGetString(i32(a), i32(b), value, 0, 0);
      setText(w[4], value->data != nullptr ? std::string(value->data, static_cast<std::size_t>(value->length)) : "");
    }
    return true;
  }
  if (verb == "set_field_value") {
    // Set_field_value FILE FIELD to "text"   or   to NUMBER
    std::optional<ToStatement> statement = readOperandsToValue(line, 2);
    // A quoted value goes as a string with its explicit length; otherwise the value, a literal or
    // a variable, is parsed as a decimal using the host's separator, and a non-number is refused.
    if (!statement || !integer(statement->before[0], &a) || !integer(statement->before[1], &b)) return bad();
    if (statement->quoted) {
      const std::string& value = statement->value;
      driver_.fieldPutString(i32(a), i32(b), value.c_str(), 0, static_cast<std::int32_t>(value.size()));
    } else {
      auto number = bcdFromText(text(statement->value), runtime_.decimalSeparator());
      if (!number) return bad();
      driver_.fieldPutBcd(i32(a), i32(b), &*number);
    }
    return true;
  }
  if (verb == "fill_field") {
    // The word between the field and the fill value is not checked.
    if (!need(5) || !integer(w[1], &a) || !integer(w[2], &b) || !integer(w[4], &c)) return bad();
    driver_.fieldFill(i32(a), i32(b), i32(c));
    return true;
  }
  if (verb == "create_field") {
    // create_field FILE at VAR: the new field's number comes back in VAR
    if (!need(4) || !integer(w[1], &a) || !integer(w[3], &b)) return bad();
    // The variable supplies the number passed to the driver and then receives the returned field
    // number.
    setInteger(w[3], driver_.fieldCreate(i32(a), i32(b)));
    return true;
  }
  if (verb == "delete_field" || verb == "delete_index") {
    // delete_field FIELD of FILE
    if (!need(4) || !integer(w[1], &a) || !integer(w[3], &b)) return bad();
    (verb == "delete_field" ? driver_.fieldDelete : driver_.indexDelete)(i32(b), i32(a));
    return true;
  }
  if (verb == "create_index") {
    // create_index FILE at VAR
    if (!need(4) || !integer(w[1], &a) || !integer(w[3], &b)) return bad();
    setInteger(w[3], driver_.indexCreate(i32(a), i32(b)));
    return true;
  }
  // The comma expression calls the entry and then returns true.
  if (verb == "begin_transaction") return driver_.transactionStart(), true;
  if (verb == "end_transaction") return driver_.transactionCommit(), true;
  if (verb == "abort_transaction") return driver_.transactionAbort(), true;
  if (verb == "deinitialize") return driver_.deinitialize(), true;
  if (verb == "structure_start") {
    if (!need(2) || !integer(w[1], &a)) return bad();
    // restructuring_ marks files between structure_start and structure_end or structure_abort;
    // attribute statements on them default to restructure 1.
    restructuring_.insert(i32(a));
    driver_.structureStart(i32(a));
    return true;
  }
  if (verb == "structure_end") {
    // structure_end FILE OPTIONS "name" 0
    if (!need(4) || !integer(w[1], &a) || !integer(w[2], &b)) return bad();
    std::string name = text(w[3]);
    restructuring_.erase(i32(a));
    driver_.structureEnd(i32(a), i32(b), name.c_str(), nullptr);
    return true;
  }
  if (verb == "get_attribute" || verb == "set_attribute") {
    // get_attribute NAME of FILE ITEM SEGMENT to VAR / set_attribute ... to VALUE,
    // then optionally "restructure 0|1" and, on a text get, "buffer N|none".
    if (!need(8) || lower(w[2]) != "of" || lower(w[6]) != "to") return bad();
    auto number = attributeNumber(w[1]);
    std::int64_t id = 0;
    if (!number && !integer(w[1], &id)) return fail("unknown attribute " + w[1]);
    auto attribute = static_cast<std::int32_t>(number ? *number : id);
    if (!integer(w[3], &a) || !integer(w[4], &b) || !integer(w[5], &c)) return bad();
    std::int32_t restructure = restructuring_.count(i32(a)) != 0 ? 1 : 0;
    std::size_t capacity = kCallBufferSize;
    bool noBuffer = false;
    // Options come in pairs, a lone word is refused, and for repeated buffer options the last one
    // wins.
    for (std::size_t i = 8; i < w.size(); i += 2) {
      std::string option = lower(w[i]);
      if (i + 1 >= w.size()) return bad();
      std::int64_t value = 0;
      if (option == "restructure" && integer(w[i + 1], &value) && (value == 0 || value == 1)) {
        restructure = i32(value);
      } else if (option == "buffer" && verb == "get_attribute" && lower(w[i + 1]) == "none") {
        noBuffer = true;
      } else if (option == "buffer" && verb == "get_attribute" && integer(w[i + 1], &value) && value >= 0 &&
                 value <= static_cast<std::int64_t>(kCallBufferSize)) {
        capacity = static_cast<std::size_t>(value);
        noBuffer = false;
      } else {
        return bad();
      }
    }
    if (verb == "get_attribute") {
      // A text get happens only when the target is VarStr or an existing variable whose name
      // starts with varstr; any other target, such as VarInt, takes the numeric get. "buffer none"
      // passes a null buffer with capacity 0.
      if (lower(w[7]) == "varstr" || (hasVariable(w[7]) && lower(w[7]).rfind("varstr", 0) == 0)) {
        // The buffer is exactly the capacity asked for, so a write past it hits the guard bytes.
        GuardedBuffers buffers;
        char* buffer = noBuffer ? nullptr : buffers.add("the attribute's text buffer", capacity);
        driver_.attributeGetString(i32(a), i32(b), i32(c), attribute, buffer,
                                   noBuffer ? 0 : static_cast<std::int32_t>(capacity), restructure);
        setText(w[7], buffer != nullptr ? textUpTo(buffer, capacity) : std::string());
        return guardsIntact(buffers);
      }
      setInteger(w[7], driver_.attributeGetNumeric(i32(a), i32(b), i32(c), attribute, restructure));
    } else if (isQuoted(w[7])) {
      std::string value = unquote(w[7]);
      driver_.attributeSetString(i32(a), i32(b), i32(c), attribute, value.c_str(), restructure);
    } else {
      // An unquoted set value must be an integer, literal or from a variable.
      if (!integer(w[7], &d)) return bad();
      driver_.attributeSetNumeric(i32(a), i32(b), i32(c), attribute, d, restructure);
    }
    return true;
  }
  if (verb == "call_driver") return callDriver(w);
  if (verb == "esql") return esql(w);
  if (verb == "field_length") {
    // field_length FIELD of FILE: the length comes back in VarInt
    if (!need(4) || !integer(w[1], &a) || !integer(w[3], &b)) return bad();
    // Arguments are reordered to file first, since the statement names the field first.
    setInteger("VarInt", driver_.fieldLength(i32(b), i32(a)));
    return true;
  }
  if (verb == "login") {
    if (!need(4)) return bad();
    std::string server = text(w[1]), user = text(w[2]), password = text(w[3]);
    setInteger("VarInt", driver_.login(server.c_str(), user.c_str(), password.c_str()));
    return true;
  }
  if (verb == "logout") {
    // Without a server word the driver gets an empty string.
    std::string server = need(2) ? text(w[1]) : std::string();
    driver_.logout(server.c_str());
    return true;
  }
  if (verb == "get_server_name") {
    // get_server_name POSITION to VAR: the count comes back in VarInt
    if (!need(4) || !integer(w[1], &a)) return bad();
    constexpr std::size_t kNameSize = 256;
    GuardedBuffers buffers;
    char* buffer = buffers.add("the server name buffer", kNameSize);
    setInteger("VarInt", driver_.getServerName(i32(a), buffer, static_cast<std::int32_t>(kNameSize)));
    setText(w[3], textUpTo(buffer, kNameSize));
    return guardsIntact(buffers);
  }
  if (verb == "get_rowid") {
    // get_rowid FILE to VAR
    if (!need(4) || !integer(w[1], &a)) return bad();
    DfString* value = runtime_.newString();
    driver_.getRowId(i32(a), value);
    setText(w[3], value->data != nullptr ? std::string(value->data, static_cast<std::size_t>(value->length)) : "");
    return true;
  }
  if (verb == "find_by_rowid") {
    // find_by_rowid FILE VALUE
    if (!need(3) || !integer(w[1], &a)) return bad();
    std::string identity = text(w[2]);
    // The DfString points straight into identity, which outlives the call; its third member is one
    // more than the length.
    DfString value{identity.data(), static_cast<std::int32_t>(identity.size()),
                   static_cast<std::int32_t>(identity.size()) + 1};
    driver_.findByRowId(i32(a), &value);
    return true;
  }
  return fail("unknown statement " + w[0]);
}

bool ScriptInterpreter::callDriver(const std::vector<std::string>& w) {
  // call_driver FILE 'DRIVER' Function N Callback C Passing VAR1 VAR2 LONG Result VAR
  const std::string usage =
      "call_driver takes FILE 'DRIVER' Function N Callback 0|1 Passing VAR VAR LONG|@NAME[:K]|@@NAME Result VAR";
  std::int64_t file = 0, function = 0, callback = 0, number = 0;
  // The statement has a fixed shape: keywords at 3, 5, 7 and 11, with the file, function and
  // callback values between them.
  if (w.size() < 13 || lower(w[3]) != "function" || lower(w[5]) != "callback" || lower(w[7]) != "passing" ||
      lower(w[11]) != "result" || !integer(w[1], &file) || !integer(w[4], &function)) {
    return fail(usage);
  }
  if (!integer(w[6], &callback) || (callback != 0 && callback != 1)) {
    return fail("Callback must be 0 (none) or 1 (the host prints each callback), not " + w[6]);
  }
  auto isTextVariable = [&](const std::string& name) { return hasVariable(name) && !variable(name).isNumber; };

  GuardedBuffers buffers;
  auto textBuffer = [&](const std::string& word) {
    // Each text argument gets its own guarded buffer of kCallBufferSize bytes, and the driver's
    // changes to it are read back after the call.
    char* buffer = buffers.add("the buffer of " + word, kCallBufferSize);
    std::string value = text(word);
    std::copy_n(value.begin(), std::min(value.size(), kCallBufferSize - 1), buffer);  // keeps a zero byte
    return buffer;
  };
  char* text1 = textBuffer(w[8]);
  char* text2 = textBuffer(w[9]);

  // LONG: a number, @NAME[:K] (a text record) or @@NAME (a zero-terminated text), both by address.
  const std::string& longWord = w[10];
  DfTextRecord* record = nullptr;
  char* recordBuffer = nullptr;
  std::size_t recordCapacity = 0;
  std::string recordVariable;
  if (longWord.rfind("@@", 0) == 0) {
    std::string name = longWord.substr(2);
    if (!isTextVariable(name)) return fail(longWord + ": " + name + " is not a text variable");
    const std::string& value = variable(name).text;
    // @@NAME hands over the address of a guarded copy of the text; the driver's changes to it are
    // not read back.
    char* copy = buffers.add("the copy of " + longWord, value.size() + 1);
    std::copy(value.begin(), value.end(), copy);
    number = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(copy));
  } else if (longWord.rfind('@', 0) == 0) {
    std::string spec = longWord.substr(1);
    std::size_t colon = spec.find(':');
    // Without a colon the whole spec is the name. The capacity is then the declared size or
    // kCallBufferSize: after string Buf 100, @Buf gives 100 and a 101-byte buffer, while @Buf:10
    // gives 10 and copies at most ten characters.
    recordVariable = spec.substr(0, colon);
    if (!isTextVariable(recordVariable)) return fail(longWord + ": " + recordVariable + " is not a text variable");
    const Variable& source = variable(recordVariable);
    if (colon == std::string::npos) {
      recordCapacity = source.declaredSize.value_or(kCallBufferSize);
    } else {
      std::int64_t size = 0;
      if (!integer(spec.substr(colon + 1), &size) || size < 0 || size > kMaxRecordBuffer) {
        return fail(longWord + ": the length after the colon must be 0 to " + std::to_string(kMaxRecordBuffer));
      }
      recordCapacity = static_cast<std::size_t>(size);
    }
    // The record's length counts the characters the buffer holds; one more byte takes the terminating zero.
    recordBuffer = buffers.add("the buffer of @" + recordVariable, recordCapacity + 1);
    std::copy_n(source.text.begin(), std::min(source.text.size(), recordCapacity), recordBuffer);
    // The record also sits in a guarded slot, with its length starting at the capacity.
    record = buffers.slot<DfTextRecord>("the text record of @" + recordVariable,
                                       DfTextRecord{recordBuffer, static_cast<std::int32_t>(recordCapacity)});
    number = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(record));
  } else if (!integer(longWord, &number)) {
    return fail(usage);
  }

  std::string driverName = unquote(w[2]);
  std::int64_t result = 0;
  {
    // The callback prints into the script's output only while this call runs.
    CallbackTarget target(callback == 1 ? &out_ : nullptr);
    result = driver_.driver(static_cast<std::int32_t>(file), driverName.c_str(), text1, text2, number,
                            callback == 1 ? printingCallback : nullptr, static_cast<std::int32_t>(function));
  }
  // Both text arguments are stored back even when the driver left them unchanged.
  setText(w[8], textUpTo(text1, kCallBufferSize));
  setText(w[9], textUpTo(text2, kCallBufferSize));
  if (record != nullptr) {
    // The record's length may say how much the driver needed; the text never reads past the host's buffer.
    auto readable = std::clamp<std::int64_t>(record->length, 0, static_cast<std::int64_t>(recordCapacity) + 1);
    setText(recordVariable, textUpTo(recordBuffer, static_cast<std::size_t>(readable)));
    setInteger("VarLen", record->length);
  }
  setInteger(w[12], result);
  return guardsIntact(buffers);
}

bool ScriptInterpreter::esql(const std::vector<std::string>& w) {
  // esql NAME ARGUMENTS... [to VAR]
  if (w.size() < 2) return fail("esql takes NAME ARGUMENTS... [to VAR]");
  const EsqlExport* called = EsqlExport::find(w[1]);
  if (called == nullptr) return fail("unknown embedded-SQL export ESql" + w[1]);
  const std::string symbol = called->symbol();
  std::vector<std::string> words(w.begin() + 2, w.end());
  std::string target;
  // A trailing "to VAR" is split off before the words are handed to the export's call.
  if (words.size() >= 2 && lower(words[words.size() - 2]) == "to") {
    target = words.back();
    words.resize(words.size() - 2);
    // A target is refused when the remaining words already number called->count, the case the
    // message describes.
    if (words.size() == called->count) {
      return fail(symbol + (called->hasOutput() ? " was passed null for its output" : " hands nothing back") +
                  ", so there is nothing to store in " + target);
    }
  }
  // Without an export lookup every esql statement fails here.
  void* address = exports_ ? exports_(symbol) : nullptr;
  if (address == nullptr) return fail("the driver has no export " + symbol);

  // Integer words go through integer(); text is given only for quoted words or existing variables,
  // so an unknown bare word is not taken as text.
  EsqlWordReader reader{
      [this](const std::string& word) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        if (!integer(word, &value)) return std::nullopt;
        return value;
      },
      [this](const std::string& word) -> std::optional<std::string> {
        if (!isQuoted(word) && !hasVariable(word)) return std::nullopt;
        return text(word);
      }};
  GuardedBuffers buffers;
  std::string error;
  std::optional<EsqlResult> result = called->call(address, words, reader, buffers, &error);
  if (!result) return fail(error);
  // Prints the export's return code, followed by its number or text output in brackets when it has
  // one.
  out_ << symbol << " -> " << result->code;
  if (result->output == EsqlResult::Output::kNumber) out_ << " [" << result->number << "]";
  if (result->output == EsqlResult::Output::kText) out_ << " [" << result->text << "]";
  out_ << "\n";
  if (!target.empty()) {
    if (result->output == EsqlResult::Output::kNumber) setInteger(target, result->number);
    if (result->output == EsqlResult::Output::kText) setText(target, result->text);
  }
  return guardsIntact(buffers);
}

}  // namespace qlx::host_standin
