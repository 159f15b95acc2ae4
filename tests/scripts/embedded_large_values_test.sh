#!/usr/bin/env bash
# Long column values come back whole through the embedded-SQL exports in a
# process limited to 1 GiB of address space: a LONGTEXT column must not make
# a buffer of its declared 4 GiB, and nothing may arrive cut.
#
#   embedded_large_values_test.sh QLX_HOST QLX_MD
set -uo pipefail
host=$(realpath "$1") driver=$(realpath "$2")
if [[ -z ${QLX_TEST_HOST:-} ]]; then
  if [[ -n ${CI:-} ]]; then echo "CI needs the sandbox server (QLX_TEST_* unset)"; exit 1; fi
  echo "no sandbox server: skipped"; exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QLX_DRIVER=$driver QLX_REGISTRY_ROOT=$tmp/registry QLX_EVENT_LOG=$tmp/events.log HOME=$tmp QTL_DRVR_SVC_MODE=1
export MYSQL_TCP_PORT=$QLX_TEST_PORT
table=esql_large_$$
cat >"$tmp/large.dfs" <<SCRIPT
login "${QLX_TEST_HOST}//${QLX_TEST_DATABASE}" "${QLX_TEST_USER}" "${QLX_TEST_PASSWORD}"
move "DROP TABLE IF EXISTS $table; CREATE TABLE $table(l LONGTEXT, m MEDIUMTEXT); INSERT INTO $table VALUES (REPEAT('l', 100000), REPEAT('0123456789abcdef', 196608))" to VarStr2
call_driver 0 'QLX_MD' Function 1 Callback 0 Passing VarStr1 VarStr2 0 Result VarInt
call_driver 0 'QLX_MD' Function 3 Callback 0 Passing VarStr1 VarStr2 0 Result VarInt
esql OpenCommand to VarInt
esql SetStatement 1 "SELECT l, m FROM $table"
esql PrepareStatement 1 0
esql ExecuteStatement 1 0
esql GetNextRow 1
esql GetColumnData 1 1 to VarStr1
esql GetColumnData 1 2 to VarStr2
esql OpenCommand to VarInt
esql SetStatement 2 "SELECT l = ?, m = ?, LENGTH(?), LENGTH(?) FROM $table"
esql PrepareStatement 2 0
esql SetParameter 2 1 VarStr1
esql SetParameter 2 2 VarStr2
esql SetParameter 2 3 VarStr1
esql SetParameter 2 4 VarStr2
esql ExecuteStatement 2 0
esql GetNextRow 2
esql GetColumnData 2 1
esql GetColumnData 2 2
esql GetColumnData 2 3
esql GetColumnData 2 4
move "DROP TABLE $table" to VarStr2
call_driver 0 'QLX_MD' Function 1 Callback 0 Passing VarStr1 VarStr2 0 Result VarInt
call_driver 0 'QLX_MD' Function 3 Callback 0 Passing VarStr1 VarStr2 0 Result VarInt
print "result " VarInt
SCRIPT
# The values are printed by the esql lines: only their starts are kept.
(ulimit -v 1048576 && "$host" "$tmp/large.dfs") 2>&1 | cut -c1-40 >"$tmp/out"
status=${PIPESTATUS[0]}
expected='ESqlOpenCommand -> 0 [1]
ESqlSetStatement -> 0
ESqlPrepareStatement -> 0
ESqlExecuteStatement -> 0
ESqlGetNextRow -> 0
ESqlGetColumnData -> 0 [llllllllllllllll
ESqlGetColumnData -> 0 [0123456789abcdef
ESqlOpenCommand -> 0 [2]
ESqlSetStatement -> 0
ESqlPrepareStatement -> 0
ESqlSetParameter -> 0
ESqlSetParameter -> 0
ESqlSetParameter -> 0
ESqlSetParameter -> 0
ESqlExecuteStatement -> 0
ESqlGetNextRow -> 0
ESqlGetColumnData -> 0 [1]
ESqlGetColumnData -> 0 [1]
ESqlGetColumnData -> 0 [100000]
ESqlGetColumnData -> 0 [3145728]
result 0'
if ((status != 0)) || [[ $(cat "$tmp/out") != "$expected" ]]; then
  echo "qlx_host ended with status $status; output:"
  cat "$tmp/out"
  exit 1
fi
echo ok
