#!/usr/bin/env bash
# Runs one host script and compares its output with the expected text.
#
#   run_script_test.sh QLX_HOST QLX_MD SCRIPT EXPECTED [PRELUDE]
#
# PRELUDE, when given, is a script whose lines run first (the same script
# under other driver settings).
# Every run gets its own folder (registry, event log, trace files), named
# ${QLX_TEST_TMP} inside the script. Lines "#env NAME=value" set environment
# variables before the host starts; "#file PATH" followed by "#| text" lines
# writes a file under the run's folder. Time stamps,
# dates and the run's folders are masked in the output. QLX_UPDATE_EXPECTED=1
# rewrites the expected file instead of comparing.
set -uo pipefail
host=$(realpath "$1") driver=$(realpath "$2") script=$3 expected=$4 prelude=${5:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [[ -n $prelude ]]; then
  cat "$prelude" "$script" >"$tmp/script.dfs"
  script=$tmp/script.dfs
fi
export QLX_TEST_TMP=$tmp
export QLX_REGISTRY_ROOT=$tmp/registry
export QLX_EVENT_LOG=$tmp/events.log
export QLX_DRIVER=$driver
export HOME=$tmp
# Service mode: no prompt may ever wait for a person during a test.
export QTL_DRVR_SVC_MODE=1
unset TRACE_ON TRACE_LEVEL TRACE_ON_CMD TRACE_FLUSH TRACE_ICF TRACE_DUMP_FILE_AS_XML QLX_CLIENT_LIBRARY

# Scripts that talk to the sandbox server say so with "#sql" lines, which run
# against it (through the server's own client) before the host starts.
needs_server=0
grep -q '^#sql ' "$script" && needs_server=1
if ((needs_server)); then
  if [[ -z ${QLX_TEST_HOST:-} ]]; then
    if [[ -n ${CI:-} ]]; then echo "CI needs the sandbox server (QLX_TEST_* unset)"; exit 1; fi
    echo "no sandbox server: skipped"; exit 77
  fi
  export MYSQL_TCP_PORT=$QLX_TEST_PORT
fi
sql_client=$(command -v mariadb || command -v mysql || echo mariadb)

current_file=
while IFS= read -r line; do
  line=${line//'${QLX_TEST_TMP}'/$tmp}
  if [[ $line == "#env "* ]]; then
    assignment=${line#"#env "}
    export "${assignment%%=*}=${assignment#*=}"
  elif [[ $line == "#file "* ]]; then
    current_file=$tmp/${line#"#file "}
    mkdir -p "$(dirname "$current_file")"
    : >"$current_file"
  elif [[ $line == "#| "* || $line == "#|" ]] && [[ -n $current_file ]]; then
    printf '%s\n' "${line#"#|"}" | sed 's/^ //' | envsubst >>"$current_file"
  elif [[ $line == "#sql "* ]]; then
    "$sql_client" --no-defaults -h"$QLX_TEST_HOST" -P"$QLX_TEST_PORT" -u"$QLX_TEST_USER" -p"$QLX_TEST_PASSWORD" \
      "$QLX_TEST_DATABASE" -e "${line#"#sql "}" || { echo "setup statement failed: ${line#"#sql "}"; exit 1; }
  fi
done <"$script"

status=0
# A fixed PATH: the configuration-file search walks it and traces every folder.
PATH=/usr/bin:/bin "$host" "$script" >"$tmp/raw" 2>&1 </dev/null || status=$?
echo "exit status: $status" >>"$tmp/raw"

build_dir=$(dirname "$(dirname "$driver")")
sed -E \
  -e "s#$tmp#<tmp>#g" \
  -e "s#$build_dir#<build>#g" \
  -e "s#${QLX_TEST_HOST:-<no host>}#<host>#g" \
  -e 's/^ [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}> / <time>> /' \
  -e 's/(Date: ).*/\1<date>/' \
  -e 's/(Loading the dependency DLL: ).*/\1<library>/' \
  -e 's/[0-9]+\.[0-9]+\.[0-9]+-MariaDB[^ ]*/<server version>/' \
  -e 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} /<when> /' \
  "$tmp/raw" >"$tmp/actual"

if [[ ${QLX_UPDATE_EXPECTED:-0} == 1 ]]; then
  cp "$tmp/actual" "$expected"
  exit 0
fi
diff -u "$expected" "$tmp/actual"
