// The binary interface between the host runtime and the driver.
//
// Everything here is read or written by the other side as raw memory: the
// layouts are fixed and pinned with static_asserts. The host owns its
// service record (LoaderGlobals) and every DfString and DfBcd it passes; the
// driver owns the function table and never frees what the host hands it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A string owned by the host. The driver writes into `data` up to
// `capacity` bytes and asks the host to grow or empty it through the string
// services; it never frees `data`.
struct DfString {
  char* data;
  std::int32_t length;
  std::int32_t capacity;
};

// A packed decimal number in the host's own format; the driver never looks
// inside it and converts only through the host's number services.
struct DfBcd {
  std::uint8_t bytes[16];
};

using DfDriverCallback = void (*)(const char* text, std::int32_t kind);

// A caller-owned text buffer passed by address as a driver call's number
// (the statement text and the collected script texts): a length of 0 asks
// for the text's length, otherwise `buffer` holds `length` bytes.
struct DfTextRecord {
  char* buffer;
  std::int32_t length;
};
// Progress of a long structure operation; a non-zero answer cancels it.
using DfProgressCallback = std::int32_t (*)(const char* text, std::int32_t kind);

// The host's service record. Slots marked reserved are never called by the
// driver; the host may fill them with anything.
struct LoaderGlobals {
  void* reserved0[8];                  // 0
  void* dataFileServices[22];          // 64 to 232: data migration only
  // Error services.
  std::int32_t (*getLastError)(std::int16_t* number, char* text, std::int32_t textCapacity);  // 240
  void (*reportError)(std::int32_t number, const char* text);                                 // 248
  std::int32_t (*currentErrorNumber)();                                                       // 256
  void (*clearPendingError)();                                                                // 264
  void* reserved272[3];
  void* textFileServices296[2];  // 296, 304: data migration only
  void* reserved312[2];
  // Host attributes.
  std::int64_t (*getAttributeNumeric)(std::int32_t file, std::int32_t field, std::int32_t index,
                                      std::int32_t attribute);  // 328
  // Copies the text with its terminating zero; returns 0, or 4101 when the
  // buffer is too small (the buffer then holds nothing useful).
  std::int32_t (*getAttributeText)(std::int32_t file, std::int32_t field, std::int32_t index, std::int32_t attribute,
                                   char* buffer, std::int32_t capacity);  // 336
  void (*setAttributeNumeric)(std::int32_t file, std::int32_t field, std::int32_t index, std::int32_t attribute,
                              std::int64_t value);  // 344
  void* reserved352[5];
  // Number and date services; each returns 0 on success or a host error number.
  std::int32_t (*numberFromText)(const char* text, DfBcd* out);                      // 392
  std::int32_t (*numberToText)(const DfBcd* number, char* buffer, std::int32_t capacity);  // 400
  std::int32_t (*numberFromInteger)(std::int64_t value, DfBcd* out);                 // 408
  std::int32_t (*numberToInteger)(const DfBcd* number, std::int64_t* out);           // 416
  std::int32_t (*dateTextToDayNumber)(const char* text, std::int64_t* day);          // 424
  std::int32_t (*dayNumberToDateText)(std::int64_t day, char* buffer, std::int32_t capacity);  // 432
  void* reserved440[2];
  void* reserved456[4];
  // Asked for every INT line the driver does not know; 2 means "go on with the next line".
  std::int32_t (*intLineQuery)(const char* driverId, const char* line);  // 488
  void* reserved496[15];
  void (*notify)(std::int32_t code);  // 616
  void* reserved624[2];
  // Per-handle driver data.
  void* (*getDriverData)(std::int32_t file, std::int32_t flag);  // 640
  void (*setDriverData)(std::int32_t file, void* data);          // 648
  void (*removeDriverData)(std::int32_t file);                   // 656
  void* reserved664[6];
  void* reserved712[3];
  // String services: grow a host string to hold `length` bytes plus a zero; empty it.
  std::int32_t (*resizeString)(DfString* string, std::int32_t length);  // 736
  void (*setStringEmpty)(DfString* string);                             // 744
  void* reserved752[15];
  void* textFileServices872[2];  // 872, 880: data migration only
};

// The 41 entries, in the host's fixed order.
struct DriverEntries {
  void (*deinitialize)();                                                             // 1
  void (*fileLock)(std::int32_t file);                                                // 2
  void (*fileUnlock)(std::int32_t file);                                              // 3
  void (*fileReread)(std::int32_t file);                                              // 4
  void (*fileOpen)(const char* name, std::int32_t mode, std::int32_t* file);          // 5
  void (*fileClear)(std::int32_t file);                                               // 6
  void (*fileClose)(std::int32_t file, std::int32_t quiet);                           // 7
  void (*fileDeleteAllRecords)(std::int32_t file);                                    // 8
  void (*fileDelete)(std::int32_t file);                                              // 9
  void (*fileSort)(std::int32_t file);                                                // 10
  void (*recordDelete)(std::int32_t file);                                            // 11
  void (*recordSave)(std::int32_t file);                                              // 12
  void (*recordFind)(std::uint32_t file, std::uint32_t index, std::int32_t mode);     // 13
  void (*fieldGetString)(std::int32_t file, std::int32_t field, DfString* out, std::int32_t offset,
                         std::int32_t length);                                        // 14
  void (*fieldPutString)(std::int32_t file, std::int32_t field, const char* text, std::int32_t offset,
                         std::int32_t length);                                        // 15
  void (*fieldGetBcd)(std::int32_t file, std::int32_t field, DfBcd* out);             // 16
  void (*fieldPutBcd)(std::int32_t file, std::int32_t field, const DfBcd* value);     // 17
  void (*fieldFill)(std::int32_t file, std::int32_t field, std::int32_t lowest);      // 18
  std::int32_t (*fieldMap)(std::int32_t file, const char* name, std::int32_t alias);  // 19
  std::int32_t (*fieldCreate)(std::int32_t file, std::int32_t position);              // 20
  void (*fieldDelete)(std::int32_t file, std::int32_t field);                         // 21
  std::int32_t (*indexCreate)(std::int32_t file, std::int32_t index);                 // 22
  void (*indexDelete)(std::int32_t file, std::int32_t index);                         // 23
  void (*transactionStart)();                                                         // 24
  void (*transactionCommit)();                                                        // 25
  void (*transactionAbort)();                                                         // 26
  void (*structureStart)(std::int32_t file);                                          // 27
  void (*structureEnd)(std::int32_t file, std::int32_t options, const char* tableName,
                       DfProgressCallback progress);                                   // 28
  void (*structureAbort)(std::int32_t file);                                          // 29
  void (*structureCopy)(std::int32_t file);                                           // 30
  std::int64_t (*attributeGetNumeric)(std::int32_t file, std::int32_t item, std::int32_t segment,
                                      std::int32_t attribute, std::int32_t restructure);  // 31
  void (*attributeGetString)(std::int32_t file, std::int32_t item, std::int32_t segment, std::int32_t attribute,
                             char* buffer, std::int32_t capacity, std::int32_t restructure);  // 32
  void (*attributeSetNumeric)(std::int32_t file, std::int32_t item, std::int32_t segment, std::int32_t attribute,
                              std::int64_t value, std::int32_t restructure);  // 33
  void (*attributeSetString)(std::int32_t file, std::int32_t item, std::int32_t segment, std::int32_t attribute,
                             const char* text, std::int32_t restructure);  // 34
  std::int32_t (*login)(const char* server, const char* user, const char* password);  // 35
  void (*logout)(const char* server);                                                 // 36
  std::int64_t (*driver)(std::int32_t file, const char* driverName, char* text1, char* text2, std::int64_t number,
                         DfDriverCallback callback, std::int32_t function);           // 37
  std::int32_t (*getServerName)(std::int32_t position, char* buffer, std::int32_t capacity);  // 38
  void (*findByRowId)(std::int32_t file, const DfString* rowId);                      // 39
  void (*getRowId)(std::int32_t file, DfString* out);                                 // 40
  std::int32_t (*fieldLength)(std::int32_t file, std::int32_t field);                 // 41
};

struct DriverFuncTable {
  void* driverGlobals;   // 0: the driver's global block, null until start-up
  std::uint16_t zero;    // 8
  char driverId[13];     // 10: "QLX_MD", zero-padded
  char suffix[9];        // 23: "SFX", zero-padded
  DriverEntries entries;  // 32
};

}  // extern "C"

static_assert(offsetof(LoaderGlobals, getLastError) == 240);
static_assert(offsetof(LoaderGlobals, reportError) == 248);
static_assert(offsetof(LoaderGlobals, currentErrorNumber) == 256);
static_assert(offsetof(LoaderGlobals, clearPendingError) == 264);
static_assert(offsetof(LoaderGlobals, textFileServices296) == 296);
static_assert(offsetof(LoaderGlobals, getAttributeNumeric) == 328);
static_assert(offsetof(LoaderGlobals, getAttributeText) == 336);
static_assert(offsetof(LoaderGlobals, setAttributeNumeric) == 344);
static_assert(offsetof(LoaderGlobals, numberFromText) == 392);
static_assert(offsetof(LoaderGlobals, reserved440) == 440);
static_assert(offsetof(LoaderGlobals, intLineQuery) == 488);
static_assert(offsetof(LoaderGlobals, notify) == 616);
static_assert(offsetof(LoaderGlobals, getDriverData) == 640);
static_assert(offsetof(LoaderGlobals, setDriverData) == 648);
static_assert(offsetof(LoaderGlobals, removeDriverData) == 656);
static_assert(offsetof(LoaderGlobals, reserved712) == 712);
static_assert(offsetof(LoaderGlobals, resizeString) == 736);
static_assert(offsetof(LoaderGlobals, setStringEmpty) == 744);
static_assert(offsetof(LoaderGlobals, textFileServices872) == 872);
static_assert(sizeof(LoaderGlobals) == 888);

static_assert(offsetof(DriverFuncTable, zero) == 8);
static_assert(offsetof(DriverFuncTable, driverId) == 10);
static_assert(offsetof(DriverFuncTable, suffix) == 23);
static_assert(offsetof(DriverFuncTable, entries) == 32);
static_assert(sizeof(DriverEntries) == 41 * 8);
static_assert(offsetof(DriverEntries, findByRowId) == 38 * 8);
static_assert(sizeof(DriverFuncTable) == 32 + 41 * 8);
static_assert(sizeof(DfString) == 16);
static_assert(sizeof(DfBcd) == 16);
static_assert(offsetof(DfTextRecord, length) == 8);
static_assert(sizeof(DfTextRecord) == 16);
