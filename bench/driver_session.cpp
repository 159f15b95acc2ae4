/*
 * Wraps the driver's exported function table in a logged-in session. logIn points the driver at
 * the host runtime's service record, takes the table and logs in. Failures arrive as errors queued
 * on the shared host runtime, so each call that can fail is followed by takeErrors. Tables opened
 * through openTable are recorded so that closeTable and the destructor close only those before
 * logging out and shutting the driver down.
 */
#include "driver_session.h"

#include <algorithm>
#include <cstdio>

#include "driver/exports.h"
#include "model/host_attributes.h"

namespace qlx::bench {

std::unique_ptr<DriverSession> DriverSession::logIn(const SandboxServer& server) {
  auto& runtime = host_standin::HostRuntime::instance();
  dfDLLSetLoaderGlobals(runtime.serviceRecord());
  DriverFuncTable* table = nullptr;
  char prefix[8];
  dfDLLGetFuncTable(&table, prefix);
  // The session exists before login so that returning null on failure destroys it, and the
  // destructor still logs out and deinitializes.
  std::unique_ptr<DriverSession> session(new DriverSession(server, table->entries));
  session->entries().login(server.host.c_str(), server.user.c_str(), server.password.c_str());
  auto errors = session->takeErrors();
  if (!errors.empty()) {
    std::fprintf(stderr, "the driver could not log in: %s\n", describe(errors).c_str());
    return nullptr;
  }
  return session;
}

DriverSession::DriverSession(const SandboxServer& server, const DriverEntries& entries)
    : server_(server), runtime_(host_standin::HostRuntime::instance()), entries_(&entries),
      fieldText_(runtime_.newString()) {}

DriverSession::~DriverSession() {
  for (std::int32_t file : openFiles_) entries_->fileClose(file, 1);
  entries_->logout("");
  entries_->deinitialize();
  // Drains errors raised while shutting down so they do not stay queued on the shared runtime.
  runtime_.takeErrors();
}

bool DriverSession::openTable(const std::string& table, std::int32_t file) {
  // For host "db", database "shop" and table "bench_rows", this gives "//db/shop**bench_rows".
  std::string name = "//" + server_.host + "/" + server_.database + "**" + table;
  // The driver gets the file number by address, and its value after the call is what gets
  // recorded.
  entries_->fileOpen(name.c_str(), 0, &file);
  auto errors = takeErrors();
  if (!errors.empty()) {
    std::fprintf(stderr, "the driver could not open %s: %s\n", table.c_str(), describe(errors).c_str());
    return false;
  }
  // Recorded only on success, so the destructor closes only files that really opened.
  openFiles_.push_back(file);
  return true;
}

void DriverSession::closeTable(std::int32_t file) {
  auto open = std::find(openFiles_.begin(), openFiles_.end(), file);
  // An unknown or already closed file is ignored, so a second close does nothing.
  if (open == openFiles_.end()) return;
  entries_->fileClose(file, 1);
  openFiles_.erase(open);
}

std::vector<host_standin::RaisedError> DriverSession::setTableAttribute(std::int32_t file, std::int32_t attribute,
                                                                       std::int64_t value) {
  // Saves the host setting so it can be restored after this one call.
  std::int64_t reported = runtime_.attribute(0, 0, 0, DF_REPORT_UNSUPPORTED_ATTRIBUTES);
  runtime_.setAttribute(0, 0, 0, DF_REPORT_UNSUPPORTED_ATTRIBUTES, 1);
  // Clears older errors so that only this call's errors are returned.
  runtime_.takeErrors();
  entries_->attributeSetNumeric(file, 0, 0, attribute, value, 0);
  auto errors = runtime_.takeErrors();
  runtime_.setAttribute(0, 0, 0, DF_REPORT_UNSUPPORTED_ATTRIBUTES, reported);
  return errors;
}

std::string describe(const std::vector<host_standin::RaisedError>& errors) {
  std::string line;
  for (const auto& error : errors) {
    // Two errors, 4285 without text and 12 with "text", give "error 4285; error 12 text".
    if (!line.empty()) line += "; ";
    line += "error " + std::to_string(error.number);
    if (!error.text.empty()) line += " " + error.text;
  }
  return line;
}

}  // namespace qlx::bench
