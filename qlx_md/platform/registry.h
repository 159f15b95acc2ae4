// A file-backed stand-in for the system registry.
//
// Layout: <root>/<HIVE>/<key path>/values, where <root> is QLX_REGISTRY_ROOT
// (default ${XDG_CONFIG_HOME:-$HOME/.config}/qlx/registry), <HIVE> is
// HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE and the key path is the key's
// backslash-separated path turned into folders. A key's own values live in the
// one file "values"; every write replaces that file atomically (write to a
// temporary file, then rename), so a reader never sees half a file.
//
// Value names compare without regard to ASCII case, as the system registry's
// do; key folders keep the case they were created with.
//
// Not thread-safe per object; distinct objects on the same key are safe to use
// from different threads because each write is one rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlx::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

enum class RegistryValueType { Text, Number32, Binary };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::Text;
  std::string bytes;      // Text and Binary: the value's bytes
  std::uint32_t number = 0;  // Number32

  static RegistryValue text(std::string value) { return {RegistryValueType::Text, std::move(value), 0}; }
  static RegistryValue binary(std::string value) { return {RegistryValueType::Binary, std::move(value), 0}; }
  static RegistryValue number32(std::uint32_t value) { return {RegistryValueType::Number32, {}, value}; }
  bool operator==(const RegistryValue&) const = default;
};

struct NamedRegistryValue {
  std::string name;
  RegistryValue value;
};

// The folder all hives live under.
std::filesystem::path registryRoot();

class RegistryKey {
 public:
  // Opens the key, creating its folders when `create` is set. Returns nothing
  // when the key does not exist (and create is clear), when the path is not a
  // valid key path ("." or ".." components, empty components, "/" or NUL in a
  // name) or when its folder cannot be made.
  static std::optional<RegistryKey> open(RegistryHive hive, std::string_view keyPath, bool create);

  // Removes the key with its values and subkeys. A missing key is success.
  static bool remove(RegistryHive hive, std::string_view keyPath);

  std::optional<RegistryValue> value(std::string_view name) const;
  std::vector<NamedRegistryValue> values() const;
  bool setValue(std::string_view name, const RegistryValue& value);
  // A missing value counts as removed.
  bool removeValue(std::string_view name);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit RegistryKey(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool writeAll(const std::vector<NamedRegistryValue>& values);
  std::filesystem::path folder_;
};

// Folder of a key (whether or not it exists); nothing for an invalid path.
std::optional<std::filesystem::path> registryKeyFolder(RegistryHive hive, std::string_view keyPath);

}  // namespace qlx::platform
