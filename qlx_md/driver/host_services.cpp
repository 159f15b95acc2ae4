/*
 * Forwards the driver's requests to the host's service record, which is kept in one file-local
 * pointer set by setLoaderGlobals. Each service wrapper checks that pointer and its slot before
 * calling, and otherwise answers a neutral value (0, false, -1, an empty string or nullptr).
 * emptyString alone still acts without the host, by zeroing the length. Text answers are copied
 * out of driver-side buffers whose last byte is forced to zero, so even an unterminated answer
 * ends inside the buffer.
 */
#include "driver/host_services.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace qlx::host {
namespace {
// Null until setLoaderGlobals runs; while it is null, the wrappers below answer as if the host had
// no such service.
LoaderGlobals* g_loaderGlobals = nullptr;
}

// Not checked for null, so passing null turns every wrapper back to its neutral answer.
void setLoaderGlobals(LoaderGlobals* globals) { g_loaderGlobals = globals; }
LoaderGlobals* loaderGlobals() { return g_loaderGlobals; }

void reportError(int number, const char* text) {
  if (g_loaderGlobals != nullptr && g_loaderGlobals->reportError != nullptr) {
    g_loaderGlobals->reportError(number, text);
  }
}

int currentErrorNumber() {
  if (g_loaderGlobals == nullptr || g_loaderGlobals->currentErrorNumber == nullptr) return 0;
  return g_loaderGlobals->currentErrorNumber();
}

HostError lastError() {
  HostError error;
  if (g_loaderGlobals == nullptr || g_loaderGlobals->getLastError == nullptr) return error;
  std::int16_t number = 0;
  std::vector<char> text(1024, '\0');
  g_loaderGlobals->getLastError(&number, text.data(), static_cast<std::int32_t>(text.size()));
  // The host may fill all 1,024 bytes without a zero, so the last byte is overwritten before the
  // text is copied into the std::string.
  text.back() = '\0';
  error.number = number;
  error.text = text.data();
  return error;
}

void clearPendingError() {
  if (g_loaderGlobals != nullptr && g_loaderGlobals->clearPendingError != nullptr) {
    g_loaderGlobals->clearPendingError();
  }
}

std::int64_t attributeNumeric(int file, int field, int index, int attribute) {
  if (g_loaderGlobals == nullptr || g_loaderGlobals->getAttributeNumeric == nullptr) return 0;
  return g_loaderGlobals->getAttributeNumeric(file, field, index, attribute);
}

bool attributeText(int file, int field, int index, int attribute, std::string* out, int capacity) {
  out->clear();
  if (g_loaderGlobals == nullptr || g_loaderGlobals->getAttributeText == nullptr || capacity <= 0) return false;
  // One byte more than the host is told, so with the default capacity of 256 the host may write
  // bytes 0 to 255 while byte 256 stays zero.
  std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1, '\0');
  if (g_loaderGlobals->getAttributeText(file, field, index, attribute, buffer.data(), capacity) != 0) return false;
  buffer.back() = '\0';
  out->assign(buffer.data());
  return true;
}

std::string openPath() {
  constexpr int kOpenPath = 3;  // DF_OPEN_PATH
  constexpr std::int32_t kTooSmall = 4101;
  constexpr std::size_t kLargest = 1 << 24;
  if (g_loaderGlobals == nullptr || g_loaderGlobals->getAttributeText == nullptr) return {};
  // Tries 8,192, 16,384 and so on up to 16,777,216 bytes: twelve attempts at most, and each buffer
  // is freed before the next doubles it.
  for (std::size_t size = 8192; size <= kLargest; size *= 2) {
    std::vector<char> buffer(size + 1, '\0');
    // Cleared before each attempt so that an error pending from an earlier call or attempt is not
    // left behind.
    clearPendingError();
    std::int32_t result =
        g_loaderGlobals->getAttributeText(0, 0, 0, kOpenPath, buffer.data(), static_cast<std::int32_t>(size));
    if (result == 0) {
      buffer.back() = '\0';
      return buffer.data();
    }
    // Any answer other than success or "too small" stops the search, and the path comes back
    // empty.
    if (result != kTooSmall) break;
  }
  return {};
}

void* driverData(int file, int flag) {
  if (g_loaderGlobals == nullptr || g_loaderGlobals->getDriverData == nullptr) return nullptr;
  return g_loaderGlobals->getDriverData(file, flag);
}

void setDriverData(int file, void* data) {
  if (g_loaderGlobals != nullptr && g_loaderGlobals->setDriverData != nullptr) {
    g_loaderGlobals->setDriverData(file, data);
  }
}

void removeDriverData(int file) {
  if (g_loaderGlobals != nullptr && g_loaderGlobals->removeDriverData != nullptr) {
    g_loaderGlobals->removeDriverData(file);
  }
}

bool growString(DfString* string, std::int32_t length) {
  if (g_loaderGlobals == nullptr || g_loaderGlobals->resizeString == nullptr) return false;
  if (g_loaderGlobals->resizeString(string, length) != 0) return false;
  // A zero answer alone is not trusted: the string must also have storage of at least `length`
  // bytes before assignString writes into it.
  return string->data != nullptr && string->capacity >= length;
}

void emptyString(DfString* string) {
  if (string == nullptr) return;
  if (g_loaderGlobals != nullptr && g_loaderGlobals->setStringEmpty != nullptr) {
    g_loaderGlobals->setStringEmpty(string);
  } else {
    // Without the host's service the buffer is kept and only the length is reset.
    string->length = 0;
  }
}

long long dayNumber(const std::string& dateText) {
  std::int64_t day = 0;
  if (g_loaderGlobals == nullptr || g_loaderGlobals->dateTextToDayNumber == nullptr) return -1;
  // The day is taken from the out parameter only when the host answers 0; a missing service and a
  // failed conversion both give -1.
  return g_loaderGlobals->dateTextToDayNumber(dateText.c_str(), &day) == 0 ? day : -1;
}

std::string dateText(long long dayNumber) {
  char text[64] = "";
  if (g_loaderGlobals == nullptr || g_loaderGlobals->dayNumberToDateText == nullptr) return {};
  // The host writes into a 64-byte stack buffer; a non-zero answer gives an empty string.
  return g_loaderGlobals->dayNumberToDateText(dayNumber, text, sizeof text) == 0 ? std::string(text) : std::string();
}

void notify(int code) {
  if (g_loaderGlobals != nullptr && g_loaderGlobals->notify != nullptr) g_loaderGlobals->notify(code);
}

}  // namespace qlx::host
