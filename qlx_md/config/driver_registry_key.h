// The driver's own key in the registry, and reading settings from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace qlx::config {

// Under HKEY_CURRENT_USER.
inline constexpr const char kDriverRegistryKey[] = "SOFTWARE\\Vorlane Data Systems\\Quillon-Unicode\\v17\\MySQL Driver";

// Opens the key, creating it when missing; nothing when that fails.
std::optional<platform::RegistryKey> openDriverRegistryKey();

// A value of the key as raw bytes (numbers as decimal text), at most `limit` bytes.
std::optional<std::string> driverRegistryText(std::string_view name, std::size_t limit = 512);

// Sources of a setting, as bits.
enum SettingSource : unsigned { kSourceRegistry = 1, kSourceEnvironment = 2, kSourceConfigFile = 4 };

// The environment variable of that name, else the key's value; adds the
// source's bit to `sources`. Nothing when neither exists.
std::optional<std::string> settingsReader(const char* name, unsigned* sources);

// "Environment Variables, Windows Registry, INI File (path)" or "Driver Defaults".
std::string sourcesText(unsigned sources, std::string_view configFilePath);

}  // namespace qlx::config
