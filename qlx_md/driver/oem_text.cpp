#include "driver/oem_text.h"

#include <array>
#include <cstdint>
#include <vector>

#include "sqlengine/dependency_library.h"

namespace qlx {
namespace {

// ucnv_convert(toName, fromName, target, capacity, source, length, &error): the one ICU call needed here.
using ConvertFunction = std::int32_t (*)(const char*, const char*, char*, std::int32_t, const char*, std::int32_t,
                                         int*);

ConvertFunction convertFunction() {
  const platform::DynamicLibrary* icu = sqlengine::icuLibrary();
  if (icu == nullptr) return nullptr;
  return reinterpret_cast<ConvertFunction>(icu->symbol(("ucnv_convert" + sqlengine::icuSymbolSuffix()).c_str()));
}

std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
  ConvertFunction function = convertFunction();
  if (function == nullptr) return std::nullopt;
  if (text.empty()) return std::string();
  // One UTF-8 character needs at most four bytes; one code-page-850 byte needs at most three in UTF-8.
  std::vector<char> target(text.size() * 4 + 4);
  int error = 0;
  std::int32_t length = function(to, from, target.data(), static_cast<std::int32_t>(target.size()), text.data(),
                                 static_cast<std::int32_t>(text.size()), &error);
  if (error > 0 || length < 0) return std::nullopt;  // ICU reports failures as positive codes
  return std::string(target.data(), static_cast<std::size_t>(length));
}

constexpr const char kOem[] = "ibm-850";
constexpr const char kAnsi[] = "windows-1252";

// The driver's own tables, once the application asked for them: then text
// passes through the ANSI code page and these tables instead of the
// system's OEM conversion.
std::optional<OemTables>& loadedTables() {
  static std::optional<OemTables> tables;
  return tables;
}

// Byte `code` of code page `from` as a byte of `to`; ICU's substitute when it has none there.
std::optional<std::uint8_t> byteIn(const char* to, const char* from, std::uint8_t code) {
  char source = static_cast<char>(code);
  std::optional<std::string> converted = convert(to, from, std::string_view(&source, 1));
  if (!converted) return std::nullopt;
  return converted->size() == 1 ? static_cast<std::uint8_t>((*converted)[0]) : std::uint8_t{0x1A};
}

std::string throughTable(std::string text, const std::array<std::uint8_t, 256>& table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<std::uint8_t>(c)]);
  return text;
}

}  // namespace

std::optional<std::string> utf8ToOem(std::string_view text) {
  if (const auto& tables = loadedTables()) {
    std::optional<std::string> ansi = convert(kAnsi, "UTF-8", text);
    if (!ansi) return std::nullopt;
    return throughTable(std::move(*ansi), tables->ansiToOem);
  }
  return convert(kOem, "UTF-8", text);
}

std::optional<std::string> oemToUtf8(std::string_view text) {
  if (const auto& tables = loadedTables()) {
    return convert("UTF-8", kAnsi, throughTable(std::string(text), tables->oemToAnsi));
  }
  return convert("UTF-8", kOem, text);
}

OemTables* loadOemTables() {
  std::optional<OemTables>& tables = loadedTables();
  if (tables) return &*tables;
  OemTables made;
  for (int code = 0; code < 256; ++code) {
    auto toAnsi = byteIn(kAnsi, kOem, static_cast<std::uint8_t>(code));
    auto toOem = byteIn(kOem, kAnsi, static_cast<std::uint8_t>(code));
    if (!toAnsi || !toOem) return nullptr;
    made.oemToAnsi[static_cast<std::size_t>(code)] = *toAnsi;
    made.ansiToOem[static_cast<std::size_t>(code)] = *toOem;
  }
  tables = made;
  return &*tables;
}

}  // namespace qlx
