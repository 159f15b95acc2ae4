// Field entries: reading, writing, filling and mapping field values.
#include <string>

#include "diag/format_text.h"
#include "driver/call_frame.h"
#include "driver/entry_guard.h"
#include "driver/exports.h"
#include "driver/host_services.h"
#include "driver/not_available.h"
#include "model/host_attributes.h"

using namespace qlx;

extern "C" {

void DBDK_FieldGetString(std::int32_t file, std::int32_t field, DfString* out, std::int32_t offset,
                         std::int32_t length) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FieldGetString");
    scriptLine(formatText("Get_Field_Value %d %d to VarStr\n", file, field));
    (void)out, (void)offset, (void)length;
    reportNotAvailable("Reading a field");
  });
}

void DBDK_FieldPutString(std::int32_t file, std::int32_t field, const char* text, std::int32_t offset,
                         std::int32_t length) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("PutString");
    std::string value;
    if (text != nullptr) value = length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string(text);
    scriptLine(formatText("Set_field_value %d %d to \"", file, field) + value + "\"\n");
    (void)offset;
    reportNotAvailable("Writing a field");
  });
}

void DBDK_FieldGetBCD(std::int32_t file, std::int32_t field, DfBcd* out) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("GetBCD");
    scriptLine(formatText("Get_Field_Value %d %d to VarNum\n", file, field));
    (void)out;
    reportNotAvailable("Reading a field as a number");
  });
}

void DBDK_FieldPutBCD(std::int32_t file, std::int32_t field, const DfBcd* value) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("PutBCD");
    char text[64] = "";
    if (LoaderGlobals* services = host::loaderGlobals();
        value != nullptr && services != nullptr && services->numberToText != nullptr) {
      services->numberToText(value, text, sizeof text);
    }
    scriptLine(formatText("Set_field_value %d %d to %s\n", file, field, text));
    reportNotAvailable("Writing a field as a number");
  });
}

void DBDK_FieldFill(std::int32_t file, std::int32_t field, std::int32_t lowest) {
  guardEntry(kErrGeneral, [&] {
    CallFrame frame("FieldFill");
    scriptLine(formatText("fill_field %d %d with %d\n", file, field, lowest));
    reportNotAvailable("Filling a field");
  });
}

std::int32_t DBDK_FieldMap(std::int32_t file, const char* name, std::int32_t alias) {
  return guardEntry(kErrGeneral, 0, [&] {
    (void)file, (void)name, (void)alias;
    reportNotAvailable("Mapping a field name");
    return 0;
  });
}

}  // extern "C"

namespace qlx {

std::int32_t fieldLength(std::int32_t file, std::int32_t field) {
  return guardEntry(kErrGeneral, 0, [&] {
    scriptLine(formatText("field_length %d of %d\n", field, file));
    return static_cast<std::int32_t>(host::attributeNumeric(file, field, 0, DF_FIELD_LENGTH));
  });
}

}  // namespace qlx
