// The text format of a registry key's value file.
//
// One line per value: "<type> <name>=<data>\n" with type "sz", "dword" or
// "binary". Names and text or binary data are written with percent escapes
// for every byte outside printable ASCII and for '%', '=' and blanks, so any
// bytes round-trip; a dword is written in decimal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace qlx::platform {

std::string formatRegistryValues(const std::vector<NamedRegistryValue>& values);

// Lines that do not parse are skipped: a damaged line loses only its value.
std::vector<NamedRegistryValue> parseRegistryValues(std::string_view text);

}  // namespace qlx::platform
