#!/usr/bin/env bash
# A command script recorded by the driver replays through qlx_host with the
# same output: attribute calls, their errors, and a structure bracket whose
# calls carry restructure flag 1 in both runs.
#
#   command_script_replay_test.sh QLX_HOST QLX_MD
set -uo pipefail
host=$(realpath "$1") driver=$(realpath "$2")
source "$(dirname "$0")/script_test_env.sh"
export QLX_DRIVER=$driver
sql_client=$(command -v mariadb || command -v mysql)
"$sql_client" --no-defaults -h"$QLX_TEST_HOST" -P"$QLX_TEST_PORT" -u"$QLX_TEST_USER" -p"$QLX_TEST_PASSWORD" \
  "$QLX_TEST_DATABASE" -e "DROP TABLE IF EXISTS replay_attr; CREATE TABLE replay_attr (ID INT PRIMARY KEY, NAME VARCHAR(10))" \
  || { echo "setup failed"; exit 1; }

login="login \"$QLX_TEST_HOST\" \"$QLX_TEST_USER\" \"$QLX_TEST_PASSWORD\""
cat >"$tmp/original.dfs" <<SCRIPT
$login
open "//$QLX_TEST_HOST/$QLX_TEST_DATABASE**replay_attr" as 5
get_attribute DF_FILE_STATUS of 5 0 0 to VarInt
get_attribute DF_FIELD_NAME of 5 9 0 to VarStr
set_attribute qlx_default_letter_casing of 0 0 0 to 3
set_attribute DF_FILE_MAX_ROWS of 5 0 0 to 20
set_attribute qlx_restructure_warning_state of 0 0 0 to 1
structure_start 5 "QLX_MD"
get_attribute DF_FILE_MAX_ROWS of 5 0 0 to VarInt
set_attribute DF_FIELD_NAME of 5 1 0 to "CODE"
get_attribute DF_FIELD_NAME of 5 1 0 to VarStr
print "in the bracket: " VarStr
structure_abort 5
get_attribute DF_FIELD_NAME of 5 1 0 to VarStr
print "after the abort: " VarStr
get_attribute DF_FILE_MAX_ROWS of 5 0 0 to VarInt
SCRIPT

TRACE_ON_CMD=$tmp/commands.dfs "$host" "$tmp/original.dfs" >"$tmp/original.out" 2>&1 || { echo "original run failed"; cat "$tmp/original.out"; exit 1; }
# The login writes no line of its own: the replay starts with one. The
# host's own shutdown (de-initialisation, then closing what is open) ends
# the recording and is left out.
{ echo "$login"; sed '/^deinitialize/,$d' "$tmp/commands.dfs"; } >"$tmp/replay.dfs"
"$host" "$tmp/replay.dfs" >"$tmp/replay.out" 2>&1 || { echo "replay failed"; cat "$tmp/replay.out"; exit 1; }

if ! grep -qx "get_attribute DF_FILE_STATUS of 5 0 0 to VarInt" "$tmp/commands.dfs"; then
  echo "the command script lacks the DF_FILE_STATUS line:"; cat "$tmp/commands.dfs"; exit 1
fi
if ! grep -qx "in the bracket: CODE" "$tmp/original.out" || ! grep -qx "after the abort: ID" "$tmp/original.out"; then
  echo "calls inside the structure bracket did not address the restructure copy:"; cat "$tmp/original.out"; exit 1
fi
# The prints are the host's own lines, which the driver does not record.
if ! diff -u <(grep -v '^in the bracket: \|^after the abort: ' "$tmp/original.out") "$tmp/replay.out"; then
  echo "the replay's output differs"; exit 1
fi
echo "ok: $(wc -l <"$tmp/original.out") output lines replayed"
