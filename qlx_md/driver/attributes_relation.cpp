// Relation-level attributes: a foreign key of the table (its number in the
// call's item, from 1), as the server had it when the structure bracket
// started and as the bracket changes it.
#include <string>

#include "driver/attribute_entry.h"
#include "driver/report_error.h"

namespace qlx {
namespace {

using T = const AttributeTarget&;
using M = AttributeTarget&;
using N = std::int64_t;

const AttributeEntry kRelation[] = {
    {.number = 1511,  // qlx_internal_table_sql_relation_name
     .getText = [](T t) { return t.relation->name; },
     .setText = [](M t, const std::string& v) {
       if (v.empty()) return reportErrorNumber(kErrAttributeRange), false;
       // A foreign key on the server keeps its name: a new name is a new key.
       if (t.relation->state == kRelationOnServer && v != t.relation->name) {
         return reportError(kErrAttributeRange, "A foreign key on the server cannot be renamed"), false;
       }
       return t.relation->name = v, true;
     }},
    {.number = 1517,  // qlx_internal_table_sql_relation_delete_ref_action
     .getNumber = [](T t) -> N { return t.relation->deleteAction; },
     .setNumber = [](M t, N v) { return t.relation->deleteAction = static_cast<int>(v), true; },
     .minimum = 0, .maximum = 4},
    {.number = 1518,  // qlx_internal_table_sql_relation_status: 0 on the server, 1 new, 2 to be dropped
     .getNumber = [](T t) -> N { return t.relation->state; },
     .setNumber = [](M t, N v) {
       // Only a key the server has can be dropped; a new one comes from a relation.
       bool becomesNew = v == kRelationNew && t.relation->state != kRelationNew;
       if (becomesNew) return reportErrorNumber(kErrAttributeRange), false;
       return t.relation->state = static_cast<int>(v), true;
     },
     .minimum = 0, .maximum = 2},
};

}  // namespace

std::span<const AttributeEntry> relationAttributes() { return kRelation; }

}  // namespace qlx
