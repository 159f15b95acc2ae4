// The host stand-in's runtime: the service record the driver calls, and the
// state behind it (errors, attributes, per-handle driver data, strings).
//
// One runtime per process, as the real host has; the service record's slots
// are plain C functions that reach it. Not thread-safe: the driver calls the
// host on the host's own thread, as the real runtime requires.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "driver/host_interface.h"

namespace qlx::host_standin {

struct RaisedError {
  int number = 0;
  std::string text;  // empty when the driver gave none
};

class HostRuntime {
 public:
  static HostRuntime& instance();

  // The record to hand to dfDLLSetLoaderGlobals; lives as long as the process.
  LoaderGlobals* serviceRecord() { return &record_; }

  // Errors the driver raised since the last takeErrors(), oldest first.
  std::vector<RaisedError> takeErrors();
  int pendingError() const { return pending_; }
  void clearPending() { pending_ = 0; }

  // Host attributes; file, field and index 0 address the host-wide level.
  void setAttribute(int file, int field, int index, int attribute, std::int64_t value);
  void setTextAttribute(int file, int field, int index, int attribute, std::string value);
  std::int64_t attribute(int file, int field, int index, int attribute) const;
  const std::string* textAttribute(int file, int field, int index, int attribute) const;

  char decimalSeparator() const;
  int dateFormat() const;
  char dateSeparator() const;

  void* driverData(int file) const;
  // Every notification the driver sent, in order.
  const std::vector<int>& notifications() const { return notifications_; }

  // Host strings own their storage here; released by the runtime at exit.
  DfString* newString();

 private:
  HostRuntime();
  using Key = std::tuple<int, int, int, int>;

  static std::int32_t getLastError(std::int16_t* number, char* text, std::int32_t capacity);
  static void reportError(std::int32_t number, const char* text);
  static std::int32_t currentErrorNumber();
  static void clearPendingError();
  static std::int64_t getAttributeNumeric(std::int32_t file, std::int32_t field, std::int32_t index,
                                          std::int32_t attribute);
  static std::int32_t getAttributeText(std::int32_t file, std::int32_t field, std::int32_t index,
                                       std::int32_t attribute, char* buffer, std::int32_t capacity);
  static void setAttributeNumeric(std::int32_t file, std::int32_t field, std::int32_t index, std::int32_t attribute,
                                  std::int64_t value);
  static std::int32_t numberFromText(const char* text, DfBcd* out);
  static std::int32_t numberToText(const DfBcd* number, char* buffer, std::int32_t capacity);
  static std::int32_t numberFromInteger(std::int64_t value, DfBcd* out);
  static std::int32_t numberToInteger(const DfBcd* number, std::int64_t* out);
  static std::int32_t dateTextToDay(const char* text, std::int64_t* day);
  static std::int32_t dayToDateText(std::int64_t day, char* buffer, std::int32_t capacity);
  static std::int32_t intLineQuery(const char* driverId, const char* line);
  static void notify(std::int32_t code);
  static void* getDriverData(std::int32_t file, std::int32_t flag);
  static void setDriverData(std::int32_t file, void* data);
  static void removeDriverData(std::int32_t file);
  static std::int32_t resizeString(DfString* string, std::int32_t length);
  static void setStringEmpty(DfString* string);

  LoaderGlobals record_{};
  std::vector<RaisedError> raised_;
  RaisedError last_;
  int pending_ = 0;
  std::map<Key, std::int64_t> numbers_;
  std::map<Key, std::string> texts_;
  std::map<int, void*> driverData_;
  std::vector<int> notifications_;
  std::vector<std::unique_ptr<DfString>> strings_;
  std::map<const DfString*, std::unique_ptr<char[]>> stringStorage_;
};

}  // namespace qlx::host_standin
