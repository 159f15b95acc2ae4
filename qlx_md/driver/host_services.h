// Calls into the host's service record.
//
// The record is handed over once by dfDLLSetLoaderGlobals and kept for the
// life of the process; the host owns it. Each wrapper tolerates a missing
// record or slot (a host that never set one) by doing nothing and answering
// "none", so a misbehaving host cannot crash the driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/host_interface.h"

namespace qlx::host {

void setLoaderGlobals(LoaderGlobals* globals);
LoaderGlobals* loaderGlobals();

void reportError(int number, const char* text);
// The error number pending in the host, 0 when none.
int currentErrorNumber();
struct HostError {
  int number = 0;
  std::string text;
};
HostError lastError();
void clearPendingError();

std::int64_t attributeNumeric(int file, int field, int index, int attribute);
// The text attribute, or nothing when the host has none or it does not fit `capacity`.
bool attributeText(int file, int field, int index, int attribute, std::string* out, int capacity = 256);

// The host's data path (DF_OPEN_PATH), asked with a buffer that starts at
// 8,192 bytes and doubles while the host answers that it is too small.
std::string openPath();

void* driverData(int file, int flag);
void setDriverData(int file, void* data);
void removeDriverData(int file);

// Makes `string` hold `text` (growing it through the host when needed).
void assignString(DfString* string, const std::string& text);
// `text` followed by `padding` blanks, written straight into the host's string.
void assignString(DfString* string, std::string_view text, std::size_t padding);
// As assignString, inline where the host's string has room already (every
// field read of a scan), else through it.
inline void assignStringInPlace(DfString* string, std::string_view text, std::size_t padding) {
  std::size_t total = text.size() + padding;
  if (string == nullptr || string->data == nullptr || string->capacity < 0 ||
      total >= static_cast<std::size_t>(string->capacity)) {
    assignString(string, text, padding);
    return;
  }
  if (!text.empty()) std::memcpy(string->data, text.data(), text.size());
  if (padding > 0) std::memset(string->data + text.size(), ' ', padding);
  string->data[total] = '\0';
  string->length = static_cast<std::int32_t>(total);
}
void emptyString(DfString* string);

void notify(int code);

// The host's day number of a date text in its own format; -1 when it is no date.
long long dayNumber(const std::string& dateText);
// The host's date text of a day number; empty when the host gives none.
std::string dateText(long long dayNumber);

}  // namespace qlx::host
