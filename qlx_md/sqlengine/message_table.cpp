/*
 * Maps the engine's numeric message codes to fixed English texts through a constant table that is
 * searched by code. Texts containing %s are printf-style formats rather than finished messages, so
 * whoever formats them must supply a matching string argument for each placeholder; the other
 * texts are complete as they stand.
 */
#include "sqlengine/message_table.h"

namespace qlx::sqlengine {
namespace {

// One pairing of a message code with its text; the text is a string literal, so the pointer stays
// valid for the whole run of the program.
struct Message {
  int code;
  const char* text;
};

// Codes rise in order but with gaps (no 8, nothing between 60 and 85, 117 to 124 sparse), so a
// code cannot serve as an array index and lookup has to search. Each code appears once, so the
// first match found is the only one.
constexpr Message kMessages[] = {
    {1, "Invalid DB structure pointer passed."},
    {2, "Unable to read table information. %s"},
    {3, "Unable to get field information. %s"},
    {4, "Unable to read index information. %s"},
    {5, "Unable to get index information. %s"},
    {6, "Already logged in."},
    {7, "Unable to allocate DB structure. Insufficient memory."},
    {9, "Can not start transaction. %s"},
    {10, "Can not commit transaction. %s"},
    {11, "Can not abort transaction. %s"},
    {12, "Unable to select database. %s."},
    {13, "Can only set lock timeout in DB server config file."},
    {14, "Can not get server version. Not logged in."},
    {15, "Not logged in. Can not execute SQL statement."},
    {16, "Unable to execute SQL statement."},
    {17, "Table does not exist"},
    {18, "Invalid CDObject reference passed to operator ="},
    {19, "Invalid name passed to CDObject constructor"},
    {20, "DBObject name too long for CDBObject."},
    {21, "Invalid CDBObject passed to constructor."},
    {22, "Must specify hostname to login to."},
    {23, "No username for login."},
    {24, "No password for login."},
    {25, "No database name specified."},
    {26, "No query specified."},
    {27, "No database name specified and no database selected."},
    {28, "Unable to open database. %s."},
    {29, "No error string passed to setError()."},
    {30, "No database opened."},
    {31, "Unable to list tables"},
    {32, "Can not tell field before table is open."},
    {33, "Unable to find record."},
    {34, "Table is not opened. Can not get field name."},
    {35, "Table doesnt have that many columns."},
    {36, "No table by that name exists in the database."},
    {37, "Resultset not prepared."},
    {38, "Unable to fetch resultset from DB server."},
    {39, "No record to fetch."},
    {40, "Unable to delete record."},
    {41, "No table name specified to open"},
    {42, "No string passed to Trace()."},
    {43, "Table %s does not exist in database %s."},
    {44, "Unable to fetch record. %s."},
    {45, "No previous record. At the beginning of resultset."},
    {46, "No next record. At the end of resultset."},
    {47, "Not logged in."},
    {48, "Field not found."},
    {49, "Invalid column index."},
    {50, "Data Reader not initialized!"},
    {51, "Data Reader not available!"},
    {52, "TD File handler not available!"},
    {53, "TD File cannot be opened. Check path and file name!"},
    {54, "Not enough memory!"},
    {55, "Object not found in TD File!"},
    {56, "Error reading object header information from TDFile!"},
    {57, "Error writting object information to TDFile!"},
    {58, "Index invalid or out of range"},
    {59, "No database(s) found!"},
    {60, "Dataset is empty or resultset not found in dataset!"},
    {85, "Error occured while binding parameter!"},
    {117, "Index segment invalid or out of range"},
    {119, "Length is invalid or out of range"},
    {120, "Record is not positioned"},
    {121, "Invalid Database name"},
    {122, "Number of parameters does not match"},
    {124, "Sequence to handle auto-increment field is missing"},
};

}  // namespace

// Scans every entry in order and hands back the stored pointer itself, not a copy. The result is
// never null.
const char* messageText(int code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  // A code absent from the table, such as 0, 8 or 61, falls through to this empty literal.
  return "";
}

}  // namespace qlx::sqlengine
