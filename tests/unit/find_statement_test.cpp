#include "sqlengine/find_statement.h"

#include <gtest/gtest.h>

namespace qlx::sqlengine {
namespace {

FindStatementShape shape(int mode, std::vector<FindSegment> key) {
  FindStatementShape s;
  s.table = "`db`.`t`";
  s.selectList = {"`a`", "`b`"};
  s.key = std::move(key);
  s.mode = mode;
  s.serverVersion = 10061200;
  return s;
}

TEST(FindStatement, KeyConditionsAndOrdersForEveryMode) {
  const std::vector<FindSegment> nameDateId = {{"name", false}, {"date", true}, {"id", false}};
  const std::vector<FindSegment> ab = {{"a", false}, {"b", false}};
  const std::vector<FindSegment> aDescB = {{"a", false}, {"b", true}};
  const struct {
    int mode;
    std::vector<FindSegment> key;
    const char* where;
    const char* order;
  } cases[] = {
      {kModeGE, nameDateId,
       " where ((`name` = ? AND `date` = ? AND `id` >= ?) or (`name` = ? AND `date` < ?) or (`name` > ?) )",
       " order by `name`, `date` DESC, `id`"},
      {kModeLE, ab, " where ((`a` = ? AND `b` <= ?) or (`a` < ?) )", " order by `a` DESC, `b` DESC"},
      {kModeGT, aDescB, " where ((`a` = ? AND `b` < ?) or (`a` > ?) )", " order by `a`, `b` DESC"},
      {kModeLT, aDescB, " where ((`a` = ? AND `b` > ?) or (`a` < ?) )", " order by `a` DESC, `b`"},
      {kModeGE, {{"id", false}}, " where (`id` >= ?)", " order by `id`"},
      {kModeEQ, ab, " where (`a` = ? AND `b` = ?)", ""},
      {kModeRefresh, aDescB, " where (`a` = ? AND `b` = ?)", " order by `a`, `b`"},
      {kModeFirst, aDescB, "", " order by `a`, `b` DESC"},
      {kModeLast, aDescB, "", " order by `a` DESC, `b`"},
  };
  for (const auto& c : cases) {
    FindStatementShape s = shape(c.mode, c.key);
    SCOPED_TRACE(findModeName(c.mode));
    EXPECT_EQ(findWherePart(s), c.where);
    EXPECT_EQ(findOrderPart(s), c.order);
  }
  EXPECT_EQ(findParameterCount(kModeGE, 3), 6);
  EXPECT_EQ(findParameterCount(kModeEQ, 3), 3);
  EXPECT_EQ(findParameterCount(kModeFirst, 3), 0);
}

TEST(FindStatement, FiltersHintsLimitsAndLocks) {
  FindStatementShape first = shape(kModeFirst, {{"a", false}});
  first.filter = "  AND status = 1";
  EXPECT_EQ(findWherePart(first), " where status = 1");
  first.filter = "  ";
  EXPECT_EQ(findWherePart(first), "") << "a blank filter adds nothing";

  FindStatementShape ge = shape(kModeGE, {{"a", false}});
  ge.filter = "and status = 1";
  EXPECT_EQ(findWherePart(ge), " where (`a` >= ?) and status = 1");

  ge.hintIndex = "by_a";
  ge.uniqueIndex = true;
  ge.rowLimit = 0;
  ge.forUpdate = true;
  ge.filter.reset();
  EXPECT_EQ(findStatementText(ge),
            "select `a`, `b` from `db`.`t` FORCE INDEX(`by_a`) where (`a` >= ?) order by `a` limit 1 for update");
  ge.serverVersion = 3230000;
  ge.uniqueIndex = false;
  ge.forUpdate = false;
  EXPECT_EQ(findStatementText(ge), "select `a`, `b` from `db`.`t` USE INDEX(`by_a`) where (`a` >= ?) order by `a`")
      << "no limit on a non-unique index";
}

}  // namespace
}  // namespace qlx::sqlengine
