// The host error numbers the driver reports, in one list.
#pragma once

namespace qlx {

// These are the host's error numbers, so every value must stay exactly as it is, and a new name
// must take the host's number. FileOpen reports exceptions as kErrOutOfMemory; the other entries
// shown report them as kErrGeneral.
enum DriverError : int {
  kErrOutOfMemory = 10,
  kErrValueTooLarge = 11,
  kErrMissingArgument = 13,
  kErrDateTooLong = 16,
  kErrRecordNotFound = 25,
  kErrDuplicateKey = 28,
  kErrNotFoundBefore = 41,
  kErrNotFoundAfter = 42,
  kErrWrongDriver = 54,
  // FileClose reports this for a handle that has no table.
  kErrBadFileHandle = 72,
  kErrNoLogin = 75,
  kErrBadIndexNumber = 77,
  kErrIndexUndefined = 79,
  kErrAttributeRange = 4097,
  kErrAttributeUnsupported = 4099,
  kErrUnknownFieldName = 4100,
  // The numbers are not contiguous; add a name at any place as long as it keeps its own value.
  kErrBufferTooSmall = 4101,
  kErrIntOtherDriver = 4103,
  kErrEmptyRootName = 4105,
  kErrTooManySegments = 4107,
  kErrNoTableFile = 4110,
  kErrSetString = 4120,
  kErrDriverCall = 4121,
  kErrTooFewSegments = 4122,
  kErrServerState = 4144,
  kErrDeadlock = 4202,
  kErrNoServer = 4206,
  kErrConnectionLost = 4245,
  kErrDependencyLibrary = 4255,
  kErrCannotOpenFile = 4271,
  kErrInvalidLine = 4278,
  kErrSegmentField = 4281,
  kErrOpenListMismatch = 4282,
  kErrUnsupportedReported = 4285,
  kErrDateTimeConversion = 4523,
  kErrDateConversion = 4525,
  kErrTransactionStart = 16493,
  kErrGeneral = 25000,
  kErrNoSuchTable = 25001,
};

}  // namespace qlx
