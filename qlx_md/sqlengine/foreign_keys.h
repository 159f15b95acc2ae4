// Foreign keys (SQL relations): read from the server's catalogue, and the
// ALTER TABLE parts that add and drop them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/table_file.h"
#include "sqlengine/server_connection.h"

namespace qlx::sqlengine {

// The table's foreign keys whose parent is in the same schema, ordered by
// name, their columns in key order. Nothing, with the connection's error,
// when the query fails.
std::optional<std::vector<SqlRelation>> readForeignKeys(ServerConnection& connection, const std::string& schema,
                                                        const std::string& table);

// Whether a foreign key of another table refers to the table. Nothing, with
// the connection's error, when the query fails.
std::optional<bool> isReferencedByOthers(ServerConnection& connection, const std::string& schema,
                                         const std::string& table);

// "CONSTRAINT `name` FOREIGN KEY (...) REFERENCES `schema`.`parent` (...) ON DELETE ...".
std::string foreignKeyClause(const SqlRelation& relation);

// The ALTER TABLE parts for the relations: a removed one is dropped, a new
// one added. One whose delete action changed is dropped and added again in
// the same statement under the next free name ("..._2"): the server refuses
// one name dropped and added in one statement, and two statements would
// lose the key if the second failed. `after` takes the new names.
std::vector<std::string> foreignKeyChanges(const std::vector<SqlRelation>& before, std::vector<SqlRelation>& after);

}  // namespace qlx::sqlengine
