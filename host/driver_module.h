// Loading the driver as the runtime does: dlopen, the three loader exports,
// then only the function table.
#pragma once

#include <memory>
#include <string>

#include "driver/host_interface.h"

namespace qlx::host_standin {

class DriverModule {
 public:
  // Loads the driver at `path`, hands it `services` and takes its table.
  // Null with `error` filled when any step fails.
  static std::unique_ptr<DriverModule> load(const std::string& path, LoaderGlobals* services, std::string* error);
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  const DriverEntries& entries() const { return table_->entries; }
  const DriverFuncTable& table() const { return *table_; }
  const std::string& prefix() const { return prefix_; }
  // The address of the driver's export `name`, or null when it has none.
  void* symbol(const std::string& name) const;

 private:
  DriverModule(void* handle, DriverFuncTable* table, std::string prefix)
      : handle_(handle), table_(table), prefix_(std::move(prefix)) {}
  void* handle_;
  DriverFuncTable* table_;
  std::string prefix_;
};

// Where qlx_host looks for the driver: QLX_DRIVER, else qlx_md.so beside the
// program, else the build tree's driver folder.
std::string defaultDriverPath();

}  // namespace qlx::host_standin
