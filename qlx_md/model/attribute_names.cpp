/*
 * Maps attribute numbers to the names the command script writes, and names back to numbers, from
 * one constant table of number and name pairs kept in ascending number order. attributeName
 * binary-searches the table by number and falls back to the number as decimal text.
 * attributeNumber scans the table in order and compares names without regard to case. A
 * compile-time check rejects the table if an entry is added out of order.
 */
#include "model/attribute_names.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace qlx {
namespace {

// One table entry. name points at a string literal, so a name taken from the table stays valid for
// the whole run.
struct NamedAttribute {
  // The host's attribute number, the search key of attributeName.
  int number;
  // The name exactly as traced and as the script writes it; attributeNumber matches it regardless
  // of case.
  const char* name;
};

// Every attribute the driver knows by name, in number order. The host's
// attributes keep the host's numbering; names the host lists only by their
// order follow that order, and the few named without a number continue
// their level's numbering (docs/host.md lists them).
constexpr NamedAttribute kAttributes[] = {
    // Host-wide.
    {1, "DF_LOCK_DELAY"}, {2, "DF_LOCK_TIMEOUT"}, {3, "DF_OPEN_PATH"}, {4, "DF_DATE_FORMAT"},
    {5, "DF_DATE_SEPARATOR"}, {6, "DF_DECIMAL_SEPARATOR"}, {7, "DF_THOUSANDS_SEPARATOR"},
    {8, "DF_ALL_FILES_TOUCHED"}, {9, "DF_HIGH_DATA_INTEGRITY"}, {10, "DF_TRAN_COUNT"},
    {11, "DF_TRANSACTION_ABORT"}, {12, "DF_REREAD_REQUIRED"}, {13, "DF_FILELIST_NAME"},
    {14, "DF_REPORT_UNSUPPORTED_ATTRIBUTES"}, {15, "DF_STRICT_ATTRIBUTES"}, {16, "DF_NUMBER_DRIVERS"},
    {17, "DF_DRIVER_NAME"}, {18, "DF_DRIVER_NUMBER_SERVERS"}, {19, "DF_DRIVER_SERVER_NAME"},
    {20, "DF_API_DISABLED"}, {21, "DF_API_DISABLED_ERROR"}, {22, "DRIVER_NAME"},
    // Table.
    {101, "DF_FILE_STATUS"}, {102, "DF_FILE_MODE"}, {103, "DF_FILE_MAX_RECORDS"}, {104, "DF_FILE_RECORDS_USED"},
    {105, "DF_FILE_TYPE"}, {106, "DF_FILE_MULTIUSER"}, {107, "DF_FILE_REUSE_DELETED"}, {108, "DF_FILE_NUMBER"},
    {109, "DF_FILE_COMPRESSION"}, {110, "DF_FILE_LAST_INDEX_NUMBER"}, {111, "DF_FILE_NUMBER_FIELDS"},
    {112, "DF_FILE_LOGICAL_NAME"}, {113, "DF_FILE_ROOT_NAME"}, {114, "DF_FILE_CHANGED"}, {115, "DF_FILE_ALIAS"},
    {116, "DF_FILE_TOUCHED"}, {117, "DF_FILE_TRANSACTION"}, {118, "DF_FILE_OPENED"},
    {119, "DF_FILE_DISPLAY_NAME"}, {120, "DF_FILE_PHYSICAL_NAME"}, {121, "DF_FILE_NEXT_OPENED"},
    {122, "DF_FILE_NEXT_USED"}, {123, "DF_FILE_NEXT_EMPTY"}, {124, "DF_FILE_RECORD_LENGTH"},
    {125, "DF_FILE_RESTRUCTURE"}, {126, "DF_FILE_OPEN_MODE"}, {127, "DF_FILE_INTEGRITY_CHECK"},
    {128, "DF_FILE_OWNER"}, {129, "DF_FILE_IS_SYSTEM_FILE"}, {130, "DF_FILE_LOCK_TYPE"},
    {131, "DF_FILE_COMMITTED"}, {132, "DF_FILE_DRIVER"}, {133, "DF_FILE_RECORD_LENGTH_USED"},
    {134, "DF_FILE_HANDLE_TYPE"}, {135, "DF_FILE_RECORD_IDENTITY"}, {136, "DF_FILE_LOGIN"},
    {137, "DF_FILE_RECORD_PRIVILEGE"}, {138, "DF_FILE_PRIVILEGE"}, {139, "DF_FILE_CREATION_SERIAL"},
    {140, "DF_FILE_REVISION"}, {141, "DF_FILE_RELATED_COUNT"}, {142, "DF_FILE_RELATED_FIELDS"},
    {143, "DF_FILE_SYSTEM_FILE"}, {144, "DF_FILE_SYSTEM_FIELD"}, {145, "DF_FILE_RECORD_REREAD"},
    {146, "DF_FILE_PRIMARY_KEY"}, {147, "DF_FILE_INDEX_NAME"}, {148, "DF_FILE_NUMBER_INVERSE_KEYS"},
    {149, "DF_FILE_INDEX_STATUS"}, {150, "DF_FILE_SET_MODE"}, {151, "DF_FILE_DATABASENAME"},
    {152, "DF_FILE_MAX_ROWS"}, {153, "DF_FILE_TABLE_NAME"}, {154, "DF_FILE_CHACHE_MODE"},
    {155, "DF_FILE_STORAGE_BASE"}, {156, "DF_FILE_STATIC"}, {157, "DF_FILE_RETRIEVE_RECNUM"},
    {158, "DF_FILE_STORAGE_PCTFREE"}, {159, "DF_FILE_STORAGE_PCTUSED"}, {160, "DF_FILE_STORAGE_INITIAL"},
    {161, "DF_FILE_STORAGE_NEXT"}, {162, "DF_FILE_ALLOW_NULL"}, {163, "DF_FILE_PRESERVE_RECNUM"},
    {164, "DF_FILE_FIELD_GAPS"}, {165, "DF_FILE_IGNORE_NULL_VALUES"},
    {166, "DF_FILE_CHANGE_NON_UNIQUE_TO_UNIQUE"}, {167, "DF_FILE_PAGE_SIZE"},
    {168, "DF_FILE_NATIVE_RECORD_LENGTH"}, {169, "DF_FILE_OEM_TRANSLATION"},
    // Field.
    {201, "DF_FIELD_NUMBER"}, {202, "DF_FIELD_TYPE"}, {203, "DF_FIELD_LENGTH"}, {204, "DF_FIELD_PRECISION"},
    {205, "DF_FIELD_RELATED_FILE"}, {206, "DF_FIELD_RELATED_FIELD"}, {207, "DF_FIELD_NAME"},
    {208, "DF_FIELD_INDEX"}, {209, "DF_FIELD_OFFSET"}, {210, "DF_FIELD_OLD_NUMBER"}, {211, "DF_FIELD_OVERLAP"},
    {212, "DF_FIELD_NATIVE_LENGTH"}, {213, "DF_FIELD_TEXT_SEGMENT_NAME"}, {214, "DF_FIELD_TEXT_NUM_SEGMENTS"},
    {215, "DF_FIELD_TEXT_LENGTH_SEGMENT"}, {216, "DF_FIELD_CASE_KEY_NAME"}, {217, "DF_FIELD_TIME_ON"},
    {224, "DF_FIELD_NATIVE_TYPE"}, {225, "DF_FIELD_NATIVE_OFFSET"}, {226, "DF_FIELD_GENERATE_ALWAYS"},
    // Index and segment.
    {301, "DF_INDEX_NUMBER_SEGMENTS"}, {302, "DF_INDEX_NUMBER_BUFFERS"}, {303, "DF_INDEX_TYPE"},
    {304, "DF_INDEX_LEVELS"}, {305, "DF_INDEX_KEY_LENGTH"}, {310, "DF_INDEX_STORAGE_PCTFREE"},
    {311, "DF_INDEX_UNIQUE"}, {312, "DF_INDEX_STORAGE_BASE"}, {313, "DF_INDEX_STORAGE_INITIAL"},
    {315, "DF_INDEX_STORAGE_NEXT"}, {318, "DF_INDEX_NATIVE_TYPE"}, {319, "DF_INDEX_TABLESPACE_NAME"},
    {401, "DF_INDEX_SEGMENT_DIRECTION"}, {402, "DF_INDEX_SEGMENT_CASE"}, {403, "DF_INDEX_SEGMENT_FIELD"},
    {404, "DF_INDEX_SEGMENT_FLAGS"},
    // Extended table.
    {601, "DF_FILE_TABLE_CHARACTER_FORMAT"}, {602, "DF_FILE_MAX_ROWS_FETCHED"},
    {604, "DF_FILE_PRIMARY_INDEX_TRIGGER"}, {606, "DF_FILE_TRANSLATE_OEM_TO_ANSI"},
    {608, "DF_FILE_REFIND_AFTER_SAVE"}, {609, "DF_FILE_TABLE_NAME_DAC"}, {610, "DF_FILE_GET_RID_AFTER_CREATE"},
    {611, "DF_FILE_SQL_FILTER"}, {612, "DF_FILE_USE_DUMMY_ZERO_DATE"},
    {614, "DF_FILE_GENERATE_RECORD_ID_METHOD"}, {616, "DF_FILE_DUMMY_UPDATE_COLUMN"},
    {620, "DF_FILE_FETCH_ALL_COLUMNS"}, {622, "DF_FILE_DATABASE_ID"}, {624, "DF_FILE_SQL_FILTER_ACTIVE"},
    {626, "DF_FILE_NUMBER_SQL_RELATIONS"}, {628, "DF_FILE_USE_ROWCOUNT_IN_TRANSACTIONS"},
    {636, "DF_FILE_SQL_FILTER_EQ"},
    // Extended field.
    {702, "DF_FIELD_SEND_LONG_DATA"}, {703, "DF_FIELD_TIME"}, {704, "DF_FIELD_IS_NULL"},
    {708, "DF_FIELD_HANDLE_AS_LOB"}, {711, "DF_FIELD_NATIVE_TYPE_NAME"}, {714, "DF_FIELD_NO_OEM_ANSI_TRANSLATE"},
    // Database and driver defaults: the host numbers the names between these.
    {1001, "DF_DATABASE_LOCK_STATE"}, {1066, "DF_DATABASE_DEFAULT_NULLABLE_DATETIME"},
    {1101, "DF_DRIVER_DEFAULT_DEFAULT_ASCII"}, {1160, "DF_DRIVER_SQLSERVER_CLIENT_VERSION"},
    // Driver and connection.
    {1201, "DF_DRIVER_CONFORMANCE"}, {1203, "qlx_default_index_tablespace"}, {1204, "qlx_default_letter_casing"},
    {1205, "qlx_default_tablespace"}, {1206, "qlx_driver_major_version"}, {1207, "qlx_driver_version"},
    {1208, "qlx_driver_minor_version"}, {1209, "qlx_esql_server"}, {1212, "qlx_lazy_open_state"},
    {1213, "qlx_esql_last_error"}, {1222, "qlx_restructure_warning_state"}, {1223, "qlx_schema_name"},
    {1224, "qlx_server_hint_optimization_state"}, {1225, "qlx_server_name"}, {1226, "qlx_record_count_state"},
    {1228, "qlx_scripting_mode"}, {1230, "qlx_server_tcpip_port"}, {1232, "qlx_type_force_nulls"},
    {1234, "qlx_type_override_nulls"},
    // Known for tracing only: these attributes are unsupported.
    {1261, "qlx_mssql_mirror_server"}, {1262, "qlx_mssql_auto_numeric_type_remapping_state"},
    {1263, "qlx_mssql_server_list_item_at"}, {1264, "qlx_mssql_contained_db_mode"},
    {1265, "qlx_mssql_server_list_count"}, {1266, "qlx_ora_auth_mode"}, {1272, "qlx_pg_namespace"},
    {1281, "qlx_pg_tools_namespace"},
    // Connection (a server position).
    {1301, "qlx_connection_user"}, {1302, "qlx_cursor_current_count"}, {1303, "qlx_connection_user_password"},
    {1304, "qlx_esql_max_column_size"}, {1305, "qlx_db_name"}, {1306, "qlx_isolation_level"},
    {1307, "qlx_esql_db_name"}, {1309, "qlx_last_error"}, {1310, "qlx_lob_chunk_size"},
    {1311, "qlx_server_encoding"}, {1312, "qlx_max_cursors"}, {1313, "qlx_server_version_string"},
    {1314, "qlx_server_case_insensitive_support"}, {1316, "qlx_server_connect_state"},
    {1318, "qlx_server_descending_support"}, {1320, "qlx_server_major_version"},
    {1322, "qlx_server_minor_version"},
    // Table (qlx).
    {1402, "DF_FILE_RECNUM_TABLE"}, {1403, "DF_FILE_PRIMARY_INDEX"}, {1404, "qlx_table_hint_optimization_state"},
    {1405, "qlx_table_constraint"}, {1406, "qlx_int_output_db_name_state"}, {1407, "qlx_table_db_name"},
    {1408, "qlx_int_output_schema_name_state"}, {1409, "qlx_table_recnum_column_name"},
    {1410, "qlx_int_output_server_state"}, {1411, "qlx_table_server_name"},
    {1412, "qlx_internal_table_icf_state"}, {1413, "qlx_table_sql_name"}, {1414, "qlx_table_column_count"},
    {1415, "qlx_table_tablespace"}, {1416, "qlx_table_constraint_state"},
    {1418, "qlx_table_current_lock_state"}, {1420, "qlx_table_sql_relation_count"},
    {1422, "qlx_table_fetch_mode"}, {1424, "qlx_table_letter_casing"}, {1426, "qlx_table_max_query_rows"},
    {1428, "qlx_table_override_state"}, {1430, "qlx_table_recnum_state"}, {1432, "qlx_table_row_cache"},
    {1434, "qlx_table_static_mode"}, {1436, "qlx_table_inverse_key_count"},
    {1438, "qlx_int_output_index_name_state"},
    {1440, "qlx_table_scan_batch_max"}, {1482, "qlx_pg_table_namespace"},
    // Column (qlx).
    {1501, "qlx_column_default_sql_value"}, {1502, "qlx_column_allow_null_state"},
    {1503, "qlx_column_default_sql_value_legacy"}, {1504, "qlx_column_identity_state"},
    {1505, "qlx_column_sql_name"}, {1506, "qlx_column_autonumber_state"}, {1507, "qlx_column_override_value"},
    {1508, "qlx_column_treated_as_lob"}, {1509, "qlx_internal_column_inverse_key_name"},
    {1510, "qlx_internal_column_inverse_key_type"}, {1511, "qlx_internal_table_sql_relation_name"},
    {1512, "qlx_internal_column_overlap_end"}, {1513, "qlx_internal_column_overlap_offset_end"},
    {1514, "qlx_internal_column_overlap_offset_start"}, {1515, "qlx_internal_column_overlap_start"},
    {1516, "qlx_internal_column_partial_overlap_state"},
    {1517, "qlx_internal_table_sql_relation_delete_ref_action"},
    {1518, "qlx_internal_table_sql_relation_status"},
    // Index (qlx).
    {1601, "qlx_index_sql_name"}, {1602, "qlx_index_sql_exists"}, {1603, "qlx_index_tablespace"},
    {1604, "qlx_table_primary_key"}, {1670, "qlx_ora_index_sql_status"},
};
// std::is_sorted runs at compile time here, so an entry added out of number order fails the build
// instead of silently making attributeName miss names. Equal numbers pass this check;
// attributeName would then return the first of them.
static_assert(std::is_sorted(std::begin(kAttributes), std::end(kAttributes),
                             [](const NamedAttribute& a, const NamedAttribute& b) { return a.number < b.number; }),
              "attributeName searches the names by number");

}  // namespace

// A lower-bound search: it stops at the first entry whose number is not below the one asked for,
// then checks for an exact match.
std::string attributeName(int attribute) {
  // Sorted by number: a binary search keeps the common names cheap.
  const NamedAttribute* first = std::begin(kAttributes);
  const NamedAttribute* last = std::end(kAttributes);
  // The answer always lies in [first, last); each step halves that range until it is empty.
  while (first < last) {
    // middle comes from the distance between the two pointers, so no pointer sum can run past the
    // table's end.
    const NamedAttribute* middle = first + (last - first) / 2;
    // Entries below the target are dropped; an entry at or above it stays a candidate as the new
    // last.
    if (middle->number < attribute) first = middle + 1; else last = middle;
  }
  // Example: 218 lies between 217 and 224, so first stops at 224 and the mismatch sends 218 to the
  // fallback; a number above the last entry leaves first at the end, which is checked before it is
  // dereferenced.
  if (first != std::end(kAttributes) && first->number == attribute) return first->name;
  // Unknown and negative numbers come back as text, such as "218" or "-3", so a caller always gets
  // something printable.
  return std::to_string(attribute);
}

// A linear scan, since the names are not sorted: an unknown name costs one pass over the whole
// table.
std::optional<int> attributeNumber(std::string_view name) {
  for (const auto& entry : kAttributes) {
    // Each table name is a NUL-terminated literal, whereas name is a view that need not be
    // NUL-terminated.
    std::string_view known = entry.name;
    // The lengths must match first, so a prefix such as "DF_FILE" never matches "DF_FILE_STATUS";
    // strncasecmp then reads exactly name.size() bytes of each, never past the end of the view. If
    // two entries shared a name, the one with the lower number would win.
    if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0) return entry.number;
  }
  // An empty name, or one not in the table, yields no number.
  return std::nullopt;
}

}  // namespace qlx
