/*
 * Loads the ICU common library and a MySQL or MariaDB client library at most once per process and
 * keeps them in module globals that icuLibrary, clientLibrary and icuSymbolSuffix expose. The bind
 * functions can be called repeatedly: once a library is held they return it at once, and a failed
 * attempt leaves nothing held, so the next call searches again. Tracing happens only on calls made
 * while nothing is bound yet. The readers return null, or an empty suffix, until the matching bind
 * has succeeded.
 */
#include "sqlengine/dependency_library.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "diag/trace.h"
#include "platform/process_info.h"

namespace qlx::sqlengine {
namespace {

std::unique_ptr<platform::DynamicLibrary> g_icu;
std::unique_ptr<platform::DynamicLibrary> g_client;
std::string g_icuSuffix;

// Order of preference: the MariaDB name is tried before the MySQL name in every folder.
constexpr const char* kClientNames[] = {"libmariadb.so.3", "libmysqlclient.so.21"};

}  // namespace

namespace {

// Both outcomes are logged at the error trace level; the result passes through unchanged.
BindResult traced(BindResult result, const platform::DynamicLibrary* library) {
  if (!diag::traceIsOn()) return result;
  if (result.ok) {
    diag::traceLine(diag::kTraceError, "Loading the dependency DLL: ", library->path());
  } else {
    diag::traceLine(diag::kTraceError, "FATAL: Error loading the dependency DLL ", result.fileTried);
  }
  return result;
}

BindResult loadIcu();
BindResult loadClient();

}  // namespace

BindResult bindIcuLibrary() {
  bool wasBound = g_icu != nullptr;
  BindResult result = loadIcu();
  return wasBound ? result : traced(result, g_icu.get());
}

BindResult bindClientLibrary() {
  bool wasBound = g_client != nullptr;
  BindResult result = loadClient();
  return wasBound ? result : traced(result, g_client.get());
}

namespace {

BindResult loadIcu() {
  if (g_icu) return {true, g_icu->file()};
  // Newest first: the first version that opens and exports its versioned u_toupper wins, e.g.
  // libicuuc.so.72 with u_toupper_72 gives the suffix "_72".
  for (int version = 99; version >= 50; --version) {
    std::string file = "libicuuc.so." + std::to_string(version);
    auto library = platform::DynamicLibrary::open(file);
    if (!library) continue;
    std::string suffix = "_" + std::to_string(version);
    // A library of that name without the versioned symbols is not the one we want.
    if (library->symbol(("u_toupper" + suffix).c_str()) == nullptr) continue;
    g_icuSuffix = suffix;
    g_icu = std::move(library);
    return {true, g_icu->file()};
  }
  // The unversioned name is reported as the file tried.
  return {false, "libicuuc.so"};
}

BindResult loadClient() {
  if (g_client) return {true, g_client->file()};
  // A non-empty QLX_CLIENT_LIBRARY is the only thing tried; no search follows when it fails.
  if (const char* named = std::getenv("QLX_CLIENT_LIBRARY"); named != nullptr && *named != '\0') {
    g_client = platform::DynamicLibrary::open(named);
    return {g_client != nullptr, named};
  }
  std::vector<std::string> candidates;
  std::filesystem::path driver = platform::driverModulePath();
  if (!driver.empty()) {
    // The driver's own folder's qlx_md subfolder comes before the folder itself, and both come
    // before the loader's search of bare names.
    for (auto folder : {driver.parent_path() / "qlx_md", driver.parent_path()}) {
      for (const char* name : kClientNames) candidates.push_back((folder / name).string());
    }
  }
  for (const char* name : kClientNames) candidates.emplace_back(name);
  for (const auto& file : candidates) {
    // Only an existing path is worth a dlopen; bare names go to the system loader.
    if (file.find('/') != std::string::npos && !std::filesystem::exists(file)) continue;
    if ((g_client = platform::DynamicLibrary::open(file))) return {true, file};
  }
  // The failure names the first preferred library.
  return {false, kClientNames[0]};
}

}  // namespace

// Non-owning pointers; null until the matching bind has succeeded.
const platform::DynamicLibrary* icuLibrary() { return g_icu.get(); }
const platform::DynamicLibrary* clientLibrary() { return g_client.get(); }
const std::string& icuSymbolSuffix() { return g_icuSuffix; }

}  // namespace qlx::sqlengine
