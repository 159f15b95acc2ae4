#include "driver/oem_text.h"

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

}  // namespace

std::optional<std::string> utf8ToOem(std::string_view text) { return convert("ibm-850", "UTF-8", text); }
std::optional<std::string> oemToUtf8(std::string_view text) { return convert("UTF-8", "ibm-850", text); }

}  // namespace qlx
